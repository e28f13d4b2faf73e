#pragma once

namespace lumaret {

// The program's version, as the title and info screens, the printed report and
// --version show it.
inline constexpr const char* versionText = "7.42";

}  // namespace lumaret
