#pragma once

#include "base/ControlFlow.h"

namespace lumaret {

// Abandons the running operation and takes the error exit ("ERROR", info
// screen, main menu): throws ErrorExitRequest.
[[noreturn]] inline void errorExit() { throw ErrorExitRequest{}; }

}  // namespace lumaret
