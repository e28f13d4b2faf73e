#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lumaret {

// "import": the tests of other Foucault programs' files (exchange/PeerFiles)
// as Lumaret tests, one .dat (and .ein) per measure; "export": Lumaret tests
// as those programs' files. `arguments[0]` is the command's name. Results and
// the summary go to `out`, problems to `err`. Exit status 0 when everything
// was done, 1 when a file failed (the others are still done), 2 for a usage
// error.
int runImportCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
int runExportCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Their --help texts (catalogue keys, English).
extern const char* const importHelp;
extern const char* const exportHelp;

}  // namespace lumaret
