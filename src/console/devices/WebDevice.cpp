// The web page as a device (WebAssembly build only): the surface is drawn on
// the page's canvas, keys come from the browser's keyboard events, and a key
// wait sleeps until the next key event arrives (Asyncify): no polling, no CPU
// while the program waits. The page (web/page.js) owns the canvas, the buttons
// and the persistent storage; this file calls it through Module.lumaret.

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/ControlFlow.h"
#include "console/Device.h"
#include "console/devices/WebFiles.h"
#include "console/devices/WebKeys.h"

namespace lumaret {
namespace {

// The page's side. Each call is a no-op when the page has not set the hook
// (node runs the unit tests without a page).
EM_JS(void, pageShowFrame, (const std::uint8_t* rgba, int size), {
  if (Module.lumaret && Module.lumaret.showFrame) Module.lumaret.showFrame(HEAPU8.subarray(rgba, rgba + size));
});
EM_JS(void, pageBeep, (), {
  if (Module.lumaret && Module.lumaret.beep) Module.lumaret.beep();
});
// The program is about to sleep with no key waiting.
EM_JS(void, pageIdle, (), {
  if (Module.lumaret && Module.lumaret.idle) Module.lumaret.idle();
});
// What the next keys are for: 0 a key of a screen, 1 a number, 2 a text; and
// the keys the screen takes, their KeyboardEvent.key names each ended by a
// line break (none: those that fit the kind).
EM_JS(void, pageInputKind, (int kind, const char* keys), {
  if (Module.lumaret && Module.lumaret.inputKind) {
    Module.lumaret.inputKind(["key", "number", "text"][kind], UTF8ToString(keys).split("\n").slice(0, -1));
  }
});
// Whether the test in force has input that is not saved.
EM_JS(void, pageUnsavedInput, (int unsaved), {
  if (Module.lumaret && Module.lumaret.unsavedInput) Module.lumaret.unsavedInput(unsaved !== 0);
});
// Sleeps until the page calls Module.lumaret.wake (on the next key event).
EM_ASYNC_JS(void, pageSleepUntilKey, (), {
  await new Promise(resolve => { Module.lumaretWake = resolve; });
});

// Keys taken from the browser and not yet read by the program.
std::deque<lumaret::Key>& pendingKeys() {
  static std::deque<lumaret::Key> keys;
  return keys;
}

class WebDevice : public Device {
 public:
  void present(const Surface& surface) override {
    if (surface.changeCount() == shownChange_ && shownOnce_) return;
    shownChange_ = surface.changeCount();
    shownOnce_ = true;
    std::array<std::uint32_t, 16> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // RGBA bytes in memory order: little-endian words hold A B G R.
      colours[i] = 0xFF000000u | std::uint32_t{palette[i].blue} << 16 |
                   std::uint32_t{palette[i].green} << 8 | palette[i].red;
    }
    const auto& pixels = surface.pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) frame_[i] = colours[pixels[i] & 15];
    pageShowFrame(reinterpret_cast<const std::uint8_t*>(frame_.data()),
                  static_cast<int>(frame_.size() * sizeof(std::uint32_t)));
  }

  Key pollKey() override {
    std::deque<Key>& keys = pendingKeys();
    if (keys.empty()) return Key();
    const Key key = keys.front();
    keys.pop_front();
    return key;
  }

  Key waitKey() override {
    while (pendingKeys().empty()) {
      pageIdle();
      pageSleepUntilKey();
    }
    return pollKey();
  }

  void beep() override { pageBeep(); }

  void expectInput(InputKind kind, std::span<const Key> keys) override {
    std::string names;
    for (const Key key : keys) {
      const std::string name = browserKeyName(key);
      if (!name.empty()) names += name + "\n";
    }
    pageInputKind(static_cast<int>(kind), names.c_str());
  }

  // The page's tab can be closed or reloaded at any moment. The copy lies
  // outside the data directory, where no listing of *.dat shows it; the page
  // makes it a recovery file at its next start.
  std::string recoveryCopyPath() const override { return "C:\\GERETTET\\kopie"; }
  void unsavedInput(bool unsaved) override { pageUnsavedInput(unsaved ? 1 : 0); }

 private:
  std::array<std::uint32_t, Surface::width * Surface::height> frame_{};
  std::uint64_t shownChange_ = 0;
  bool shownOnce_ = false;
};

// Room for one KeyboardEvent.key or one file name from the page, UTF-8.
std::array<char, 1024> pageText{};

}  // namespace

std::unique_ptr<Device> makeWebDevice() { return std::make_unique<WebDevice>(); }

}  // namespace lumaret

// Called by the page, also while the program sleeps in a key wait (none of
// them waits itself).
extern "C" {

// Where the page writes a text before one of the calls below.
EMSCRIPTEN_KEEPALIVE char* lumaret_page_text() { return lumaret::pageText.data(); }
EMSCRIPTEN_KEEPALIVE int lumaret_page_text_size() { return static_cast<int>(lumaret::pageText.size()); }

// A key event with the key in the page text; 1 when it is one of the program's
// keys, which the page then keeps from the browser and wakes the program for.
EMSCRIPTEN_KEEPALIVE int lumaret_key_event(int control, int alt, int meta) {
  const lumaret::Key key = lumaret::keyOfBrowserKey(
      {.key = lumaret::pageText.data(), .control = control != 0, .alt = alt != 0, .meta = meta != 0});
  if (key.none()) return 0;
  lumaret::pendingKeys().push_back(key);
  return 1;
}

// Why the file name in the page text cannot be taken as a data file; the
// answer replaces the page text ("" when the name is good).
EMSCRIPTEN_KEEPALIVE void lumaret_check_upload_name() {
  const std::string problem = lumaret::uploadNameProblem(lumaret::pageText.data());
  const std::size_t size = std::min(problem.size(), lumaret::pageText.size() - 1);
  problem.copy(lumaret::pageText.data(), size);
  lumaret::pageText[size] = '\0';
}

// The printer's bytes at `bytes` as UTF-8 text: a new buffer of `*size` bytes
// that the page frees with _free.
EMSCRIPTEN_KEEPALIVE char* lumaret_printer_text(const char* bytes, int length, int* size) {
  const std::string text = lumaret::printerTextUtf8(std::string_view(bytes, static_cast<std::size_t>(length)));
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  text.copy(out, text.size());
  *size = static_cast<int>(text.size());
  return out;
}

}  // extern "C"
