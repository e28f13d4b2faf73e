#include <stdexcept>

#include "console/devices/Device.h"

namespace lumaret {

// FIXME: the window device is not built yet; this placeholder refuses to start.
std::unique_ptr<Device> makeWindowDevice(const DeviceOptions&) {
  throw std::runtime_error("the window device is not available yet; use --display headless");
}

}  // namespace lumaret
