// The terminal device: the surface drawn into a terminal emulator (over SSH or
// on a machine without a display), keys read from it in raw mode.
//
// The terminal is put back (modes, colours, cursor, the main screen) on every
// way out. The ending signals (console/EndSignals.h: SIGTERM, SIGHUP, Ctrl-C's
// SIGINT, SIGUSR1 …) end the program the ordinary way: their handler notes the
// signal and wakes the key wait, which throws SignalEnd, so unsaved input is
// kept in a recovery file and files and the printer are closed as after Q;
// main then ends by the signal, so the parent sees how the program ended. A
// terminal that has gone (reads or writes failing after a hang-up) ends the
// program the same way, as by SIGHUP. A second ending signal long after the
// first (the program hangs) restores the terminal and ends at once. Crash
// signals restore the terminal and take their
// default action. Ctrl-Z gives the terminal back while stopped and takes it
// again on continue.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/ControlFlow.h"
#include "console/Device.h"
#include "console/EndSignals.h"
#include "console/devices/TerminalKeys.h"
#include "console/devices/TerminalRenderer.h"

namespace lumaret {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int inputFd = STDIN_FILENO;
constexpr int outputFd = STDOUT_FILENO;

// How long an Esc waits for the rest of a sequence before it counts as the key.
constexpr int escapeTimeoutMs = 60;
// How long the start-up waits for the terminal to answer its queries.
constexpr int queryTimeoutMs = 500;
// The kitty image id of the graphics, and the id of the start-up query.
constexpr int kittyImageId = 7421;

// Alternate screen, cursor hidden, autowrap off, colours reset.
constexpr std::string_view enterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// Colours reset, autowrap on, cursor shown, the main screen back.
constexpr std::string_view leaveSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// What the signal handlers need, set up before they are installed and read by
// them with async-signal-safe calls only.
struct SignalSafeState {
  termios original{};
  termios raw{};
  char leave[160]{};
  std::size_t leaveLength = 0;
  volatile std::sig_atomic_t active = 0;       // the terminal is in raw mode
  volatile std::sig_atomic_t resized = 0;      // SIGWINCH
  volatile std::sig_atomic_t continued = 0;    // taken back after a stop
  bool atExitRegistered = false;               // restoreAtExit is registered
  int wakeRead = -1;                           // self-pipe that ends a poll
  int wakeWrite = -1;
};

SignalSafeState state;

// False when the terminal took not all of it: it has gone (EIO after a
// hang-up) or refuses.
bool writeRaw(const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(outputFd, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;  // the terminal is gone; nothing more to do
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// The terminal has gone (a dropped connection, a closed pseudo-terminal):
// the program ends as by the hang-up the kernel sends then, whether or not
// that signal reaches it, so that unsaved input goes to a recovery file.
[[noreturn]] void terminalLost() {
  noteEndingEvent(SIGHUP);
  SignalEnd end;
  end.signalNumber = pendingEndSignal();
  throw end;
}

void wake() {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(state.wakeWrite, &byte, 1);
  errno = saved;
}

// Async-signal-safe: puts the terminal back if it is ours.
void restoreTerminal() {
  if (!state.active) return;
  state.active = 0;
  writeRaw(state.leave, state.leaveLength);
  ::tcsetattr(inputFd, TCSADRAIN, &state.original);
}

// Async-signal-safe: takes the terminal again after a stop.
void takeTerminal() {
  ::tcsetattr(inputFd, TCSADRAIN, &state.raw);
  writeRaw(enterSequence.data(), enterSequence.size());
  state.active = 1;
  state.continued = 1;
  wake();
}

void onCrashSignal(int signalNumber) {
  const int saved = errno;
  restoreTerminal();
  errno = saved;
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void onStop(int) {
  const int saved = errno;
  const bool wasActive = state.active != 0;
  restoreTerminal();
  ::kill(::getpid(), SIGSTOP);
  // Continued: here again after SIGCONT.
  if (wasActive) takeTerminal();
  errno = saved;
}

void onResize(int) {
  state.resized = 1;
  wake();
}

void restoreAtExit() { restoreTerminal(); }

void restoreAtImmediateEnd() noexcept { restoreTerminal(); }

constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The dispositions found at start, put back at shutdown.
struct InstalledHandlers {
  std::vector<std::pair<int, struct sigaction>> previous;

  void install(int signalNumber, void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    struct sigaction old{};
    if (::sigaction(signalNumber, &action, &old) == 0) previous.emplace_back(signalNumber, old);
  }

  void uninstall() {
    for (auto it = previous.rbegin(); it != previous.rend(); ++it) {
      ::sigaction(it->first, &it->second, nullptr);
    }
    previous.clear();
  }
};

struct TerminalSize {
  int columns = 0;
  int rows = 0;
  bool fits() const { return columns >= Surface::columns && rows >= Surface::rows; }
};

TerminalSize terminalSize() {
  winsize size{};
  if (::ioctl(outputFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    // A terminal that does not tell its size is taken to be large enough.
    return {Surface::columns, Surface::rows};
  }
  return {size.ws_col, size.ws_row};
}

enum class PixelProtocol { none, sixel, kitty };

// What the start-up queries found out.
struct TerminalAbilities {
  PixelProtocol protocol = PixelProtocol::none;
  int cellWidth = 0;
  int cellHeight = 0;
};

// True when the parameters of a device attributes answer ("?62;4;22") name
// sixel graphics (4).
bool attributesNameSixel(std::string_view parameters) {
  if (!parameters.empty() && parameters.front() == '?') parameters.remove_prefix(1);
  std::size_t start = 0;
  while (start <= parameters.size()) {
    const std::size_t end = std::min(parameters.find(';', start), parameters.size());
    if (parameters.substr(start, end - start) == "4") return true;
    start = end + 1;
  }
  return false;
}

class TerminalDevice : public Device {
 public:
  TerminalDevice();
  ~TerminalDevice() override { shutdown(); }

  void present(const Surface& surface) override;
  Key pollKey() override;
  Key waitKey() override;
  void beep() override { output("\a"); }
  bool drawsOnStandardError() const override;
  void releaseScreen() noexcept override { restoreTerminal(); }
  void shutdown() noexcept override;

 private:
  void output(std::string_view bytes);
  void centre();
  void queryAbilities();
  void checkSignals();
  bool readInput(int timeoutMs);
  std::optional<Key> takeKey();
  void drawTooSmall();
  void drawPixels(const Surface& surface, std::string& out);

  TerminalKeyDecoder decoder_;
  TerminalRenderer renderer_;
  TerminalFrames frames_;
  TerminalAbilities abilities_;
  TerminalGraphics cellGraphics_ = TerminalGraphics::braille;
  TerminalSize size_;
  InstalledHandlers handlers_;
  const Surface* lastSurface_ = nullptr;  // the console's surface, to redraw after a resize
  std::uint64_t lastChange_ = 0;
  bool drawn_ = false;                   // the terminal shows lastSurface_ as of lastChange_
  std::vector<std::uint8_t> shownImage_;  // the pixel image the terminal shows, if any
  std::deque<Key> typedKeys_;             // keys read while waiting for the query answers
  Clock::time_point lastInput_ = Clock::now();
  bool shutDown_ = false;
};

TerminalDevice::TerminalDevice() {
  if (!::isatty(inputFd) || !::isatty(outputFd)) {
    throw std::runtime_error("standard input and output are not a terminal");
  }
  if (state.wakeRead >= 0) throw std::runtime_error("the terminal is in use already");
  state.resized = 0;
  state.continued = 0;
  if (::tcgetattr(inputFd, &state.original) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal settings: ") + std::strerror(errno));
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  state.wakeRead = pipeFds[0];
  state.wakeWrite = pipeFds[1];

  // Raw input, but Ctrl-C and Ctrl-Z keep their signals. VMIN = VTIME = 0: a
  // read never blocks; waiting is done by poll. Output processing stays on so
  // that messages on standard error stay readable.
  state.raw = state.original;
  state.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  state.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  state.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  state.raw.c_cflag |= CS8;
  state.raw.c_cc[VMIN] = 0;
  state.raw.c_cc[VTIME] = 0;

  std::string leave;
  leave += kittyDelete(kittyImageId);  // harmless where kitty graphics are unknown
  leave += leaveSequence;
  std::memcpy(state.leave, leave.data(), leave.size());
  state.leaveLength = leave.size();

  setImmediateEndAction(restoreAtImmediateEnd);
  for (const int signalNumber : crashSignals) {
    handlers_.install(signalNumber, onCrashSignal, SA_RESETHAND | SA_NODEFER);
  }
  handlers_.install(SIGTSTP, onStop, SA_RESTART);
  handlers_.install(SIGWINCH, onResize, SA_RESTART);
  if (!state.atExitRegistered) state.atExitRegistered = std::atexit(restoreAtExit) == 0;

  if (::tcsetattr(inputFd, TCSADRAIN, &state.raw) != 0) {
    const std::string reason = std::strerror(errno);
    shutdown();
    throw std::runtime_error("cannot put the terminal into raw mode: " + reason);
  }
  state.active = 1;
  output(enterSequence);
  size_ = terminalSize();
  centre();
  queryAbilities();
  const char* term = std::getenv("TERM");
  // The Linux console's fonts have the block elements but no braille.
  if (term && std::string_view(term) == "linux") cellGraphics_ = TerminalGraphics::quarterBlocks;
}

// A terminal that takes no more output has gone: noted as its hang-up, which
// the next key wait takes up.
void TerminalDevice::output(std::string_view bytes) {
  if (!writeRaw(bytes.data(), bytes.size()) && errno != EAGAIN) noteEndingEvent(SIGHUP);
}

// A terminal larger than the screen shows it in its middle.
void TerminalDevice::centre() {
  if (!size_.fits()) return;
  renderer_.setOrigin((size_.rows - Surface::rows) / 2, (size_.columns - Surface::columns) / 2);
}

// Asks for kitty graphics, the cell size and the device attributes, in that
// order: every terminal answers the last, so its answer ends the wait.
void TerminalDevice::queryAbilities() {
  output("\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[c");
  bool kitty = false;
  bool sixel = false;
  std::vector<Key> keys;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(queryTimeoutMs);
  bool answered = false;
  while (!answered) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !readInput(static_cast<int>(left.count()))) break;
    while (auto input = decoder_.next()) {
      switch (input->kind) {
        case TerminalInput::Kind::graphicsReply:
          kitty = kitty || input->text.find("OK") != std::string::npos;
          break;
        case TerminalInput::Kind::cellSize:
          abilities_.cellWidth = input->cellWidth;
          abilities_.cellHeight = input->cellHeight;
          break;
        case TerminalInput::Kind::deviceAttributes:
          sixel = attributesNameSixel(input->text);
          answered = true;
          break;
        case TerminalInput::Kind::key:
          keys.push_back(input->key);
          break;
      }
    }
  }
  // Keys typed during the wait are kept for the program.
  for (const Key key : keys) typedKeys_.push_back(key);
  const bool cellSizeKnown = abilities_.cellWidth >= 4 && abilities_.cellWidth <= 64 &&
                             abilities_.cellHeight >= 6 && abilities_.cellHeight <= 128;
  if (kitty) {
    abilities_.protocol = PixelProtocol::kitty;
  } else if (sixel && cellSizeKnown) {
    abilities_.protocol = PixelProtocol::sixel;
  }
}

// Notes what the signal handlers noted: an ending signal ends the program, a
// resize or a continue after a stop redraws everything.
void TerminalDevice::checkSignals() {
  if (const int signalNumber = pendingEndSignal(); signalNumber != 0) {
    SignalEnd end;
    end.signalNumber = signalNumber;
    throw end;
  }
  if (state.resized != 0 || state.continued != 0) {
    state.resized = 0;
    state.continued = 0;
    size_ = terminalSize();
    centre();
    renderer_.invalidate();
    shownImage_.clear();
    drawn_ = false;
    if (lastSurface_) present(*lastSurface_);
  }
}

// Waits up to timeoutMs (-1: without end) for bytes from the terminal or a
// wake-up from a signal handler, and hands the bytes to the decoder. False when
// the time ran out. Throws ProgramEnd when the terminal has gone.
bool TerminalDevice::readInput(int timeoutMs) {
  pollfd watched[3] = {{inputFd, POLLIN, 0}, {state.wakeRead, POLLIN, 0},
                       {endSignalWakeFd(), POLLIN, 0}};
  const int ready = ::poll(watched, endSignalWakeFd() >= 0 ? 3 : 2, timeoutMs);
  if (ready < 0) {
    if (errno == EINTR) return true;
    terminalLost();
  }
  if (ready == 0) return false;
  if (watched[1].revents & POLLIN) {
    char drain[64];
    while (::read(state.wakeRead, drain, sizeof drain) > 0) {
    }
  }
  if (watched[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
    char bytes[4096];
    const ssize_t count = ::read(inputFd, bytes, sizeof bytes);
    if (count > 0) {
      decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)));
      lastInput_ = Clock::now();
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
      // Readable without a byte, or EIO: the terminal hung up.
      terminalLost();
    }
  }
  return true;
}

// The next key from the terminal, answers to queries skipped. While the
// terminal is too small, keys are dropped: the user cannot see what they do.
std::optional<Key> TerminalDevice::takeKey() {
  while (!typedKeys_.empty()) {
    const Key key = typedKeys_.front();
    typedKeys_.pop_front();
    if (size_.fits()) return key;
  }
  while (auto input = decoder_.next()) {
    if (input->kind == TerminalInput::Kind::key && size_.fits()) return input->key;
  }
  return std::nullopt;
}

void TerminalDevice::present(const Surface& surface) {
  if (shutDown_) return;
  if (lastSurface_ != &surface) drawn_ = false;
  lastSurface_ = &surface;
  if (drawn_ && surface.changeCount() == lastChange_) return;
  if (!size_.fits()) {
    drawTooSmall();
    return;
  }
  const bool pixels = abilities_.protocol != PixelProtocol::none;
  std::string out =
      renderer_.update(frames_.frame(surface, pixels ? TerminalGraphics::pixels : cellGraphics_));
  if (pixels) drawPixels(surface, out);
  output(out);
  lastChange_ = surface.changeCount();
  drawn_ = true;
}

// The graphics as an image, sent again only when they changed. A sixel image
// cannot be taken back, so a change of it first redraws every cell.
void TerminalDevice::drawPixels(const Surface& surface, std::string& out) {
  std::vector<std::uint8_t> image = graphicsPixels(surface);
  if (image == shownImage_) return;
  const bool blank = blankGraphics(image);
  if (abilities_.protocol == PixelProtocol::kitty) {
    out += kittyDelete(kittyImageId);
    if (!blank) out += renderer_.originPosition() + kittyImage(image, kittyImageId);
  } else {
    renderer_.invalidate();
    out = renderer_.update(frames_.frame(surface, TerminalGraphics::pixels));
    // An image as high as the terminal would scroll it by a row when the cursor
    // moves below it, so a terminal of exactly 30 rows shows rows 1 to 29 of it.
    const int rows = size_.rows > Surface::rows ? Surface::rows : Surface::rows - 1;
    if (!blank) {
      out += renderer_.originPosition() + sixelImage(image, abilities_.cellWidth, abilities_.cellHeight, rows);
    }
  }
  shownImage_ = std::move(image);
}

void TerminalDevice::drawTooSmall() {
  if (drawn_) return;
  renderer_.invalidate();
  shownImage_.clear();
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  if (abilities_.protocol == PixelProtocol::kitty) out += kittyDelete(kittyImageId);
  const std::vector<std::string> lines = tooSmallLines(size_.columns, size_.rows);
  for (std::size_t row = 0; row < lines.size(); ++row) {
    out += "\x1b[" + std::to_string(row + 1) + ";1H" + lines[row];
  }
  output(out);
  drawn_ = true;
}

Key TerminalDevice::pollKey() {
  if (shutDown_) return Key();
  checkSignals();
  readInput(0);
  if (decoder_.incomplete() &&
      Clock::now() - lastInput_ >= std::chrono::milliseconds(escapeTimeoutMs)) {
    decoder_.flushIncomplete();
  }
  return takeKey().value_or(Key());
}

Key TerminalDevice::waitKey() {
  if (shutDown_) throw ProgramEnd{};
  for (;;) {
    checkSignals();
    if (auto key = takeKey()) return *key;
    if (!readInput(decoder_.incomplete() ? escapeTimeoutMs : -1)) decoder_.flushIncomplete();
  }
}

// Standard error is the terminal drawn on when it is a terminal device and the
// same one as standard output.
bool TerminalDevice::drawsOnStandardError() const {
  struct stat error{};
  struct stat drawn{};
  if (!::isatty(STDERR_FILENO) || ::fstat(STDERR_FILENO, &error) != 0 ||
      ::fstat(outputFd, &drawn) != 0) {
    return false;
  }
  return error.st_rdev == drawn.st_rdev;
}

void TerminalDevice::shutdown() noexcept {
  if (shutDown_) return;
  shutDown_ = true;
  restoreTerminal();
  setImmediateEndAction(nullptr);
  handlers_.uninstall();
  ::close(state.wakeRead);
  ::close(state.wakeWrite);
  state.wakeRead = state.wakeWrite = -1;
}

}  // namespace

std::unique_ptr<Device> makeTerminalDevice(const DeviceOptions&) {
  return std::make_unique<TerminalDevice>();
}

}  // namespace lumaret
