#pragma once

#include <string>

namespace lumaret {

// The program's version, as the title and info screens, the printed report and
// --version show it.
inline constexpr const char* versionText = "7.42";

// "Lumaret 7.42": the program's name and version, as the screens, the window
// and --version show them.
inline std::string programTitle() { return std::string("Lumaret ") + versionText; }

}  // namespace lumaret
