#pragma once

// A console on a fake device: keys from a queue, presents and beeps counted,
// the printer writing into a scratch file.

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "base/ControlFlow.h"
#include "console/SystemCalls.h"
#include "console/Device.h"
#include "support/ScreenRows.h"
#include "support/key_support.h"

namespace lumaret::testing {

// A key no keyboard has (scan code 255), which the fake device turns into the
// window's close button.
inline constexpr Key closeRequestKey = Key::scan(static_cast<ScanCode>(255));

class FakeDevice : public Device {
 public:
  void present(const Surface& surface) override {
    ++presents;
    lastPresented = surface;
  }
  Key pollKey() override {
    if (keys.empty()) return Key();
    const Key key = keys.front();
    keys.pop_front();
    return key;
  }
  Key waitKey() override {
    if (keys.empty()) throw KeyScriptExhausted{};
    if (keys.front() == closeRequestKey) {
      keys.pop_front();
      throw CloseRequest{};
    }
    return pollKey();
  }
  void beep() override { ++beeps; }

  std::deque<Key> keys;
  int presents = 0;
  int beeps = 0;
  Surface lastPresented;
};

// Single-byte keys of a text, each character one key ("\r" is Enter).
inline void typeKeys(FakeDevice& device, std::string_view text) {
  for (char c : text) device.keys.push_back(Key::typed(c));
}

// A console whose printer and screen dumps go into a fresh scratch directory.
class ConsoleFixture {
 public:
  explicit ConsoleFixture(bool screenDumps = false) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumaret-console-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    auto device = std::make_unique<FakeDevice>();
    device_ = device.get();
    ConsoleSettings settings;
    settings.printer.target = (directory_ / "printer.txt").string();
    if (screenDumps) settings.dumps.directory = directory_ / "screens";
    if (screenDumps) std::filesystem::create_directories(settings.dumps.directory);
    console_ = std::make_unique<Console>(std::move(device), std::move(settings));
    console_->setScreenMode();
  }
  ~ConsoleFixture() {
    console_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  ConsoleFixture(const ConsoleFixture&) = delete;
  ConsoleFixture& operator=(const ConsoleFixture&) = delete;

  Console& console() { return *console_; }
  FakeDevice& device() { return *device_; }

  // The characters of a text row, trailing blanks cut.
  std::string row(int row) const { return surfaceRow(console_->surface(), row); }

  // The bytes the printer received (the console is closed first).
  std::string printerBytes() {
    console_.reset();
    std::ifstream in(directory_ / "printer.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The number of screen dumps written so far.
  int screenDumps() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory_ / "screens")) {
      if (entry.path().extension() == ".txt") ++count;
    }
    return count;
  }

  std::filesystem::path screensDirectory() const { return directory_ / "screens"; }

 private:
  std::filesystem::path directory_;
  FakeDevice* device_ = nullptr;
  std::unique_ptr<Console> console_;
};

}  // namespace lumaret::testing
