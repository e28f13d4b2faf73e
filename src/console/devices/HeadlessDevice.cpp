#include "base/ControlFlow.h"
#include "console/Device.h"

namespace lumaret {
namespace {

// No screen and no keyboard: keys come only from the key script, which the
// console feeds before it asks the device, and screen dumps show the surface.
class HeadlessDevice : public Device {
 public:
  void present(const Surface&) override {}
  Key pollKey() override { return Key(); }
  Key waitKey() override { throw KeyScriptExhausted{}; }
  void beep() override {}
  bool takesKeys() const override { return false; }
};

}  // namespace

std::unique_ptr<Device> makeHeadlessDevice() { return std::make_unique<HeadlessDevice>(); }

}  // namespace lumaret
