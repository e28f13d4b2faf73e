// The window device is a module of its own, loaded when a window opens: SDL and
// the many libraries it pulls in are then loaded, and only then. The terminal,
// headless and batch paths start without them and run on a machine that does
// not have them.

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include "console/Device.h"
#include "console/devices/WindowModule.h"

#include "console/EndSignals.h"

namespace lumaret {
namespace {

// The module's entry point (WindowDevice.cpp).
using MakeWindowDevice = void (*)(const DeviceOptions&, std::unique_ptr<Device>&);

std::filesystem::path programDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the program's own file (" + error.message() + ")");
  return self.parent_path();
}

// The module beside the program (a build tree), else where the installation
// puts it relative to the program.
std::filesystem::path modulePath() {
  const std::filesystem::path directory = programDirectory();
  const std::filesystem::path beside = directory / windowModuleName;
  std::error_code error;
  if (std::filesystem::exists(beside, error)) return beside;
  return (directory / windowModuleDirectoryFromProgram / windowModuleName).lexically_normal();
}

MakeWindowDevice loadModule() {
  const std::filesystem::path path = modulePath();
  // Kept loaded for the life of the program: the device's code lives there.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) throw std::runtime_error(std::string("cannot load the window module: ") + dlerror());
  void* entry = dlsym(module, windowModuleEntry);
  if (!entry) throw std::runtime_error(std::string("the window module is damaged: ") + dlerror());
  return reinterpret_cast<MakeWindowDevice>(entry);
}

}  // namespace

std::unique_ptr<Device> makeWindowDevice(const DeviceOptions& options) {
  static const MakeWindowDevice make = loadModule();
  DeviceOptions moduleOptions = options;
  moduleOptions.pendingEndSignal = pendingEndSignal;
  moduleOptions.endAtOnce = endAtOnce;
  std::unique_ptr<Device> device;
  make(moduleOptions, device);
  return device;
}

}  // namespace lumaret
