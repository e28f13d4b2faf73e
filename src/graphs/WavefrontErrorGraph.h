#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The wavefront error graph: entry "6" of the evaluation menu, drawn once;
// Q ends the program, any other key returns.
void showWavefrontErrorGraph(Session& session);

}  // namespace lumaret
