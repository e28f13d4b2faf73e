#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The wavefront error graph: entry "6" of the evaluation menu, drawn once;
// Q ends the program, any other key returns.
void showWavefrontErrorGraph(Session& session);

// The zone table under its plot: zone numbers, the error in waves of 560 nm
// and the outer zone edges.
void printWavefrontErrorTable(Session& session);

}  // namespace lumaret
