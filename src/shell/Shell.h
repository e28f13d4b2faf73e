#pragma once

#include "console/Console.h"

namespace lumaret {

// Runs the program on the console: start-up, title screen, restart point and the
// menus. Returns never; the end of the program arrives as ProgramEnd (or
// KeyScriptExhausted), and a fatal error before the main menu is first reached
// as the ConsoleError that caused it, after the fatal error report is shown.
[[noreturn]] void runShell(Console& console);

}  // namespace lumaret
