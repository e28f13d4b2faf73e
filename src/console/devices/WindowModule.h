#pragma once

// Where the window device's module is and how it is entered; the loader is
// makeWindowDevice (Device.h).

namespace lumaret {

// The module's file name.
inline constexpr const char* windowModuleName = "lumaret-window.so";

// The installed module's directory, relative to the program's directory
// (set by the build from the installation's layout).
#ifndef LUMARET_WINDOW_MODULE_DIRECTORY
#define LUMARET_WINDOW_MODULE_DIRECTORY "../lib/lumaret"
#endif
inline constexpr const char* windowModuleDirectoryFromProgram = LUMARET_WINDOW_MODULE_DIRECTORY;

// The name of the module's one exported function.
inline constexpr const char* windowModuleEntry = "lumaretMakeWindowDevice";

}  // namespace lumaret
