#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The restart point, reached from start-up and from the no-data guard: the
// start reset, the data directory read from "pfad.txt" in the current
// directory, the prompt that keeps it (Enter) or replaces it, and the change
// to that directory. A missing "pfad.txt" or directory raises its
// ConsoleError; the caller decides between the fatal report and the error exit.
void restartPoint(Session& session);

}  // namespace lumaret
