#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The longitudinal aberration graph: entry "4" of the evaluation menu, with
// the c1 keys.
void showLongitudinalGraph(Session& session);

}  // namespace lumaret
