#include <stdexcept>

#include "console/devices/Device.h"

namespace lumaret {

// FIXME: the terminal device is not built yet; this placeholder refuses to start.
std::unique_ptr<Device> makeTerminalDevice(const DeviceOptions&) {
  throw std::runtime_error("the terminal device is not available yet; use --display headless");
}

}  // namespace lumaret
