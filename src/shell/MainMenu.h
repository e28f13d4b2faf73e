#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The main menu ("Menü 1"), drawn anew after every action. Returns never: it
// is left only by the exceptions of the error exit, the no-data guard and the
// end of the program, which the shell catches.
[[noreturn]] void runMainMenu(Session& session);

}  // namespace lumaret
