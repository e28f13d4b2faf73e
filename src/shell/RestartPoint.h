#pragma once

#include <string>

#include "base/ControlFlow.h"
#include "procedures/Session.h"

namespace lumaret {

// The restart point, reached from start-up and from the no-data guard: the
// start reset, the data directory read from "pfad.txt" in the current
// directory, the prompt that keeps it (Enter) or replaces it, and the change
// to that directory. A missing "pfad.txt" or directory raises its
// ConsoleError; the caller decides between the fatal report and the error exit.
void restartPoint(Session& session);

// What to do about an error that ended the program at the first start (UTF-8,
// in the locale's language): a missing or unreadable "pfad.txt", named with the
// directory it was looked for in, or a data directory that does not exist.
// "" for any other error.
std::string startUpAdvice(const ConsoleError& error);

}  // namespace lumaret
