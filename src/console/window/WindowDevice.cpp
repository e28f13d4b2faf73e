// The window device: the 640 × 480 surface in an SDL2 window, scaled by a whole
// number with black borders, and the keyboard through SDL's key and text events.

#include "console/window/WindowDevice.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Messages.h"
#include "console/PngImage.h"
#include "console/Device.h"
#include "console/window/WindowGeometry.h"
#include "console/window/WindowKeys.h"

namespace lumaret {

namespace {

// The beep: a sine tone of the PC speaker's usual pitch, with short ramps so it
// does not click.
constexpr int toneFrequency = 800;        // Hz
constexpr int toneMilliseconds = 200;
constexpr int toneRampMilliseconds = 5;
constexpr double toneAmplitude = 0.25;    // of full scale
// How long the audio device stays open after the tone has been handed over, so
// its last buffers are played before the device closes.
constexpr std::uint64_t toneTailMilliseconds = 250;
// The longest screenshot name suffix tried before giving up.
constexpr int maximumScreenshotAttempts = 1000;
// How often the wait for an event looks for an ending signal (SIGTERM …).
constexpr int signalCheckMs = 250;

// Standard error sent to /dev/null for the object's lifetime, then put back.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

bool isSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// The display the desktop names, as the user knows it: DISPLAY for X11,
// else WAYLAND_DISPLAY; "" when neither is set.
std::string displayName() {
  if (isSet("DISPLAY")) return std::getenv("DISPLAY");
  if (isSet("WAYLAND_DISPLAY")) return std::getenv("WAYLAND_DISPLAY");
  return "";
}

// SDL's video drivers for the displays named: X11 first, as SDL prefers it.
std::string videoDrivers() {
  std::string drivers;
  if (isSet("DISPLAY")) drivers = "x11";
  if (isSet("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

// The X server has gone (killed, or its connection broken): Xlib's fatal I/O
// error, after which Xlib ends the process with status 1 and the test lost.
// The error handler, called first, ends the program itself: as a hang-up,
// unsaved input kept in a recovery file, files and printer closed. It never
// returns into Xlib.
std::atomic<bool> displayLost{false};
void (*endProgramAtOnce)(int) noexcept = nullptr;

// Xlib's connection, never looked into here.
using XDisplay = struct _XDisplay;

int onDisplayLost(XDisplay*) {
  displayLost = true;
  if (endProgramAtOnce) endProgramAtOnce(SIGHUP);
  return 0;
}

// Installs onDisplayLost for every X connection. SDL loads Xlib itself, so
// its function is looked up in the copy SDL loaded.
void watchForDisplayLoss(void (*endAtOnce)(int) noexcept) {
  endProgramAtOnce = endAtOnce;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(XDisplay*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) set(onDisplayLost);
  dlclose(xlib);  // SDL keeps it loaded
}

// SDL's video subsystem for the life of the device.
class SdlVideo {
 public:
  SdlVideo() {
    const std::string display = displayName();
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (display.empty() && !driverChosen) {
      throw std::runtime_error("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    // A window needs a desktop; without one SDL would settle for a driver that
    // shows nothing, where the terminal serves better. SDL_VIDEODRIVER in the
    // environment still chooses any driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, videoDrivers().c_str());
    // A program that sits at a menu must not keep the screen saver away, and
    // must not switch a compositing desktop's effects off.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_APP_NAME, "Lumaret");
    // The close button asks the program, which may have unsaved input; SDL_QUIT
    // then comes only from a termination signal or the end of the session.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      const std::string named = display.empty() ? "" : " " + display;
      throw std::runtime_error("cannot open the display" + named + " (" + SDL_GetError() + ")");
    }
  }
  ~SdlVideo() { SDL_Quit(); }
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
};

std::uint32_t paletteColour(int colour) {
  const Rgb& rgb = palette[static_cast<std::size_t>(colour)];
  return 0xFF000000u | (std::uint32_t{rgb.red} << 16) | (std::uint32_t{rgb.green} << 8) |
         std::uint32_t{rgb.blue};
}

class WindowDevice : public Device {
 public:
  explicit WindowDevice(const DeviceOptions& options);
  ~WindowDevice() override { shutdown(); }

  void present(const Surface& surface) override;
  Key pollKey() override;
  Key waitKey() override;
  void beep() override;
  void shutdown() noexcept override;

 private:
  void createTexture();
  void uploadPixels();
  void draw();
  void handle(const SDL_Event& event);
  void handleKeyDown(const SDL_KeyboardEvent& key);
  void handleText(const char* text);
  void drainEvents();
  Key takeKey();
  void saveScreenshot();
  void restoreTitle();
  void openAudio();
  void closeAudioWhenDone();

  std::unique_ptr<SdlVideo> video_;
  int (*pendingEndSignal_)() noexcept = nullptr;  // the program's, see DeviceOptions
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;

  // The colour numbers on view and the change count they were taken at.
  std::array<std::uint8_t, Surface::width * Surface::height> shown_{};
  std::vector<std::uint32_t> argb_ = std::vector<std::uint32_t>(Surface::width * Surface::height);
  std::uint64_t shownChanges_ = 0;
  bool anyShown_ = false;
  bool redraw_ = false;

  std::deque<Key> keys_;
  // The text input that follows a dropped repeat of a character key is dropped too.
  bool skipText_ = false;
  bool closeAsked_ = false;  // the close button: the program may ask and go on
  bool quit_ = false;        // SDL_QUIT: a termination signal or the session ending
  bool titleChanged_ = false;

  SDL_AudioDeviceID audio_ = 0;
  bool audioUnavailable_ = false;
  std::uint64_t audioCloseTicks_ = 0;
  std::vector<std::int16_t> tone_;
};

WindowDevice::WindowDevice(const DeviceOptions& options)
    : video_(std::make_unique<SdlVideo>()), pendingEndSignal_(options.pendingEndSignal) {
  SDL_Rect desktop{};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) desktop = {};
  const int scale = windowScale(options.scale, desktop.w, desktop.h);

  const std::string title(windowTitle);
  window_.reset(SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 Surface::width * scale, Surface::height * scale,
                                 SDL_WINDOW_RESIZABLE));
  if (!window_) throw std::runtime_error(std::string("SDL cannot open a window: ") + SDL_GetError());

  // Presenting in step with the display's refresh keeps the picture free of
  // tearing; a software renderer is the fallback where no accelerated one works.
  renderer_.reset(
      SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!renderer_) {
    throw std::runtime_error(std::string("SDL cannot draw into the window: ") + SDL_GetError());
  }
  createTexture();
  watchForDisplayLoss(options.endAtOnce);
  SDL_StartTextInput();
  draw();
}

void WindowDevice::createTexture() {
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, Surface::width, Surface::height));
  if (!texture_) {
    throw std::runtime_error(std::string("SDL cannot make the window's picture: ") +
                             SDL_GetError());
  }
  SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
}

void WindowDevice::uploadPixels() {
  static const std::array<std::uint32_t, 16> colours = [] {
    std::array<std::uint32_t, 16> table{};
    for (int colour = 0; colour < 16; ++colour) table[colour] = paletteColour(colour);
    return table;
  }();
  for (std::size_t i = 0; i < shown_.size(); ++i) argb_[i] = colours[shown_[i] & 0x0F];
  SDL_UpdateTexture(texture_.get(), nullptr, argb_.data(),
                    Surface::width * static_cast<int>(sizeof(std::uint32_t)));
}

void WindowDevice::draw() {
  redraw_ = false;
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) return;
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderClear(renderer_.get());
  if (anyShown_) {
    const SurfaceRect rect = surfaceRect(width, height);
    const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
  }
  SDL_RenderPresent(renderer_.get());
}

void WindowDevice::present(const Surface& surface) {
  if (!window_ || displayLost) return;
  if (!anyShown_ || surface.changeCount() != shownChanges_) {
    shown_ = surface.pixels();
    shownChanges_ = surface.changeCount();
    anyShown_ = true;
    uploadPixels();
    redraw_ = true;
  }
  if (redraw_) draw();
}

void WindowDevice::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: closeAsked_ = true; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: redraw_ = true; break;
        default: break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The renderer lost its textures: make the picture again from what is shown.
      createTexture();
      if (anyShown_) uploadPixels();
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      handleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      handleText(event.text.text);
      break;
    default:
      break;
  }
}

void WindowDevice::handleKeyDown(const SDL_KeyboardEvent& key) {
  restoreTitle();
  const std::int32_t keycode = key.keysym.sym;
  if (isScreenshotKey(keycode)) {
    skipText_ = false;
    if (!key.repeat) saveScreenshot();
    return;
  }
  // A held key repeats only as fast as the program takes its keys, so releasing
  // it stops at once instead of working off a backlog (c1 steps in the graphs).
  const bool dropped = key.repeat && !keys_.empty();
  if (const Key physical =
          keyOfPhysicalKey(key.keysym.scancode, (key.keysym.mod & (KMOD_SHIFT | KMOD_MODE | KMOD_RALT)) != 0);
      !physical.none()) {
    // The layout's own character for the key (a dead ^, a `) is not typed too.
    skipText_ = true;
    if (!dropped) keys_.push_back(physical);
    return;
  }
  const Key code = keyOfKeycode(keycode, (key.keysym.mod & KMOD_NUM) != 0);
  if (code.none()) {
    // A character key: its character follows as text input.
    skipText_ = dropped;
    return;
  }
  skipText_ = false;
  if (!dropped) keys_.push_back(code);
}

void WindowDevice::handleText(const char* text) {
  if (skipText_) {
    skipText_ = false;
    return;
  }
  for (const Key key : keysOfText(text)) keys_.push_back(key);
}

void WindowDevice::drainEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  if (quit_) {
    // The session ends, or SDL lost its display connection (its own path,
    // on Wayland): the program ends as by SIGTERM.
    SignalEnd end;
    end.signalNumber = SIGTERM;
    throw end;
  }
  if (closeAsked_) {
    closeAsked_ = false;
    throw CloseRequest{};
  }
  if (redraw_) draw();
}

Key WindowDevice::takeKey() {
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

Key WindowDevice::pollKey() {
  if (!window_) return Key();
  drainEvents();
  closeAudioWhenDone();
  return keys_.empty() ? Key() : takeKey();
}

Key WindowDevice::waitKey() {
  if (!window_) throw ProgramEnd{};
  for (;;) {
    drainEvents();
    closeAudioWhenDone();
    if (!keys_.empty()) return takeKey();
    SDL_Event event;
    if (audio_ != 0) {
      // Wake up in time to close the audio device once the tone is over.
      const std::uint64_t now = SDL_GetTicks64();
      const int wait = audioCloseTicks_ > now ? static_cast<int>(audioCloseTicks_ - now) : 1;
      if (SDL_WaitEventTimeout(&event, wait)) handle(event);
    } else if (SDL_WaitEventTimeout(&event, signalCheckMs)) {
      handle(event);
    } else if (const int signalNumber = pendingEndSignal_ ? pendingEndSignal_() : 0) {
      // SDL's wait does not return for a signal: an ending signal is seen
      // within signalCheckMs.
      SignalEnd end;
      end.signalNumber = signalNumber;
      throw end;
    }
  }
}

void WindowDevice::saveScreenshot() {
  if (!anyShown_) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::filesystem::path path;
  std::error_code error;
  for (int attempt = 1; attempt <= maximumScreenshotAttempts; ++attempt) {
    path = screenshotFileName(local, attempt);
    if (!std::filesystem::exists(path, error) && !error) break;
  }

  PngImage image{Surface::width, Surface::height, {}};
  image.rgb.reserve(shown_.size() * 3);
  for (std::uint8_t colour : shown_) {
    const Rgb& rgb = palette[colour & 0x0F];
    image.rgb.insert(image.rgb.end(), {rgb.red, rgb.green, rgb.blue});
  }
  try {
    writePng(path, image);
  } catch (const std::runtime_error& failure) {
    std::cerr << substitute(tr("lumaret: the screen was not saved: %s"), {failure.what()}) << std::endl;
    return;
  }
  const std::filesystem::path shown = std::filesystem::absolute(path, error);
  std::cerr << substitute(tr("lumaret: screen saved as %s"), {(error ? path : shown).string()}) << std::endl;
  const std::string title = std::string(windowTitle) + " - " + path.string();
  SDL_SetWindowTitle(window_.get(), title.c_str());
  titleChanged_ = true;
}

void WindowDevice::restoreTitle() {
  if (!titleChanged_) return;
  const std::string title(windowTitle);
  SDL_SetWindowTitle(window_.get(), title.c_str());
  titleChanged_ = false;
}

void WindowDevice::beep() {
  if (!window_ || audioUnavailable_) return;
  if (audio_ == 0) openAudio();
  if (audio_ == 0) return;
  SDL_ClearQueuedAudio(audio_);
  if (SDL_QueueAudio(audio_, tone_.data(),
                     static_cast<std::uint32_t>(tone_.size() * sizeof(std::int16_t))) != 0) {
    return;
  }
  audioCloseTicks_ = SDL_GetTicks64() + toneMilliseconds + toneTailMilliseconds;
}

// Opens the audio device for one tone; where there is none, the beep stays
// silent for the rest of the run.
void WindowDevice::openAudio() {
  // The sound libraries behind SDL write their complaints about a machine
  // without sound to standard error; the beep is silent there instead.
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    audioUnavailable_ = true;
    return;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = 44100;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  SDL_AudioSpec obtained{};
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (audio_ == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioUnavailable_ = true;
    return;
  }
  const int rate = obtained.freq;
  const int samples = rate * toneMilliseconds / 1000;
  const int ramp = rate * toneRampMilliseconds / 1000;
  tone_.assign(static_cast<std::size_t>(samples), 0);
  for (int i = 0; i < samples; ++i) {
    const double envelope = std::min({1.0, double(i) / ramp, double(samples - 1 - i) / ramp});
    const double wave = std::sin(2.0 * std::numbers::pi * toneFrequency * i / rate);
    tone_[static_cast<std::size_t>(i)] =
        static_cast<std::int16_t>(std::lround(32767.0 * toneAmplitude * envelope * wave));
  }
  SDL_PauseAudioDevice(audio_, 0);
}

// An open audio device keeps a thread busy; it is closed once the tone is over.
void WindowDevice::closeAudioWhenDone() {
  if (audio_ == 0 || SDL_GetTicks64() < audioCloseTicks_ || SDL_GetQueuedAudioSize(audio_) > 0) {
    return;
  }
  const QuietStandardError quiet;
  SDL_CloseAudioDevice(audio_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_ = 0;
}

void WindowDevice::shutdown() noexcept {
  if (displayLost) {
    // Closing a window waits for the server to confirm it, for ever on a
    // connection that is gone: SDL's objects are left to the process's end.
    (void)texture_.release();
    (void)renderer_.release();
    (void)window_.release();
    (void)video_.release();
    return;
  }
  if (audio_ != 0) {
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
  }
  texture_.reset();
  renderer_.reset();
  window_.reset();
  video_.reset();
}

}  // namespace

// The module's entry point, found by the loader (console/devices/
// WindowModule.cpp) under this name and the only symbol the module exports.
// It throws std::runtime_error as makeWindowDevice does.
extern "C" __attribute__((visibility("default"))) void lumaretMakeWindowDevice(
    const DeviceOptions& options, std::unique_ptr<Device>& device) {
  device = std::make_unique<WindowDevice>(options);
}

}  // namespace lumaret
