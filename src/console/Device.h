#pragma once

#include <memory>
#include <span>
#include <string>

#include "console/Key.h"
#include "console/Surface.h"

namespace lumaret {

// What the program waits for: a key of a screen (a menu, a diagram, "press a
// key"), or a line of a number or of text typed at a prompt.
enum class InputKind { key, number, text };

// Where pixels and keys meet the real world. The console owns one device and
// calls it from the program's only thread.
class Device {
 public:
  virtual ~Device() = default;

  // The program is about to wait for a key: show the surface as it stands. Called
  // before every blocking key read, so it must be cheap when nothing changed
  // (compare Surface::changeCount). Never blocks for long.
  virtual void present(const Surface& surface) = 0;

  // The next key if one is waiting, else no key at once. Never blocks.
  virtual Key pollKey() = 0;

  // Blocks until a key is there and returns it, using no CPU while it waits.
  // Throws CloseRequest when the user closes the window (the device stays
  // usable: the program may ask and wait again), SignalEnd when a signal from
  // outside ends the program, and KeyScriptExhausted when the device has no
  // keyboard at all (headless).
  virtual Key waitKey() = 0;

  // False for a device without a keyboard (headless): a report meant to stay
  // until a key is pressed does not wait there.
  virtual bool takesKeys() const { return true; }

  // True when the device draws on the terminal that standard error writes to,
  // so that a line written there would land in the middle of the screen.
  virtual bool drawsOnStandardError() const { return false; }

  // The program is about to end: give the real terminal back, so that lines
  // written to standard error now are seen; shutdown follows. Never throws.
  virtual void releaseScreen() noexcept {}

  // What the next keys are for, said before each key wait and line entry, so
  // that a device with keys of its own on the screen (the web page's touch
  // keys) can offer those that fit: `keys` are those the screen in force
  // takes (its menu keys, j and n, the arrows of a diagram, F1), one key for
  // each thing it does; none where the screen does not name them (a line
  // entry), when the kind of input says what fits. No effect elsewhere.
  virtual void expectInput(InputKind /*kind*/, std::span<const Key> /*keys*/) {}

  // For a device the user can close without the program hearing of it (a
  // browser tab): the DOS path, without ".dat", where the shell keeps unsaved
  // input at every wait for the user, telling unsavedInput whether there is
  // any. "" for every other device.
  virtual std::string recoveryCopyPath() const { return {}; }
  virtual void unsavedInput(bool /*unsaved*/) {}

  // An audible signal; silence where there is no sound, never an error.
  virtual void beep() = 0;

  // The program ends: put the real screen or terminal back as it was. Called
  // once; the destructor calls it too if it has not run. Never throws.
  virtual void shutdown() noexcept {}
};

struct DeviceOptions {
  int scale = 2;  // window: whole-number scale of the 640 × 480 surface
  // The program's pendingEndSignal (console/EndSignals.h), for a device in a
  // module of its own, whose copy of the console code never sees a signal.
  int (*pendingEndSignal)() noexcept = nullptr;
  // The program's endAtOnce, likewise: the display lost ends the program as
  // a hang-up does, from inside Xlib, which does not return from that.
  void (*endAtOnce)(int) noexcept = nullptr;
};

// The four realisations: headless, window and terminal, and the web page in
// the WebAssembly build. Each lives in its own file under console/devices/,
// except the window, which is a module of its own (console/window/) that
// makeWindowDevice loads on its first call. makeWindowDevice and
// makeTerminalDevice throw std::runtime_error with a one-line reason when no
// display, no window module or no usable terminal is there.
std::unique_ptr<Device> makeHeadlessDevice();
std::unique_ptr<Device> makeWindowDevice(const DeviceOptions& options);
std::unique_ptr<Device> makeTerminalDevice(const DeviceOptions& options);
// The web page's canvas and keyboard; in the WebAssembly build only.
std::unique_ptr<Device> makeWebDevice();

}  // namespace lumaret
