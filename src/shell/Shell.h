#pragma once

#include "console/Console.h"

namespace lumaret {

// Runs the program on the console: start-up, title screen, restart point and the
// menus. Returns never. The end of the program leaves as ProgramEnd (or
// KeyScriptExhausted). A ConsoleError raised before the main menu is first
// reached leaves unhandled, for main to show the fatal error report; after
// that every ConsoleError takes the error exit.
[[noreturn]] void runShell(Console& console);

}  // namespace lumaret
