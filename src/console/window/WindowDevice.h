#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/Version.h"

namespace lumaret {

// The window's title: the program's name and version, as the title screen
// shows them.
inline const std::string windowTitle = programTitle();

// The file name a screenshot taken at local time `when` gets in the current
// directory: "bildschirm-YYYYMMDD-hhmmss.png", or with "-2", "-3" … before the
// extension for the second and further shots of the same second (`attempt`
// counts from 1).
std::string screenshotFileName(const std::tm& when, int attempt);

}  // namespace lumaret
