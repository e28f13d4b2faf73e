#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The wavefront graph: the degree sign (code 248) in the evaluation menu, with
// the c1 keys.
void showWavefrontGraph(Session& session);

}  // namespace lumaret
