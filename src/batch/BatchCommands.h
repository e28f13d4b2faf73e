#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// The command-line entry points beside the interactive program, named by the
// first argument: "bericht", "bild", "uebersicht", "profil", "streuung". Each reads its
// ".dat" files as the load does and evaluates them with the program's own
// evaluation, report and diagram code; each has its own --help.

bool isBatchCommand(std::string_view argument);

// The part of the program's --help that lists these commands, one line each,
// after a blank line and its heading.
std::string batchCommandsUsage();

// Runs `arguments[0]` with the arguments after it; results go to `out`, one
// line per failing file (naming it) and usage errors to `err`. Returns the exit
// status: 0 when every file was done, 1 when any failed (the others are still
// done), 2 for a usage error.
int runBatchCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);

}  // namespace lumaret
