/*
 * Holds the screen in memory and runs the keys, the screen dumps and the end of the run between
 * the program and its device. Screen changes stay in surface_ until nextKey presents it, just
 * before a key is taken from the script or, failing that, from the device. The end of the program
 * travels as an exception, so callers unwind as usual. The fatal error line and the end lines are
 * collected until finish has released the screen; the destructor calls finish as well.
 */
#include "console/Console.h"

#include <array>
#include <exception>
#include <iostream>
#include <string>

#include "base/Cp437.h"
#include "base/Messages.h"
#include "console/EndSignals.h"
#include "console/ScreenDump.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

std::string currentDirectoryOf(SystemCalls& system) {
  std::string current;
  (void)system.currentDirectory(current);
  return current;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here.
// system_, settings_ and startDirectory_ must stay declared ahead of the clock, paths, channels
// and printer, which are built from them.
Console::Console(std::unique_ptr<Device> device, ConsoleSettings settings,
                 std::unique_ptr<SystemCalls> system)
    : device_(std::move(device)),
      settings_(std::move(settings)),
      system_(system ? std::move(system) : std::make_unique<PosixSystemCalls>()),
      startDirectory_(currentDirectoryOf(*system_)),
      clock_(*system_, settings_.clock.fixed),
      paths_(*system_, settings_.drives.letters, startDirectory_, settings_.drives.unchanging),
      channels_(*system_, paths_),
      printer_(*system_, settings_.printer.target, startDirectory_, settings_.printer.memory,
               settings_.printer.timeoutMs) {
  // The program changes directory later; dumps go where the start named them.
  if (!settings_.dumps.directory.empty()) {
    settings_.dumps.directory = std::filesystem::absolute(settings_.dumps.directory);
  }
}

Console::~Console() { finish(); }

void Console::setScreenMode() { clearScreen(); }

// The colour is kept; only the picture and the cursor go back to their start.
void Console::clearScreen() {
  surface_.clear();
  cursor_ = Cell{};
  column80Written_ = false;
}

void Console::setColour(int colour) {
  if (colour < 0 || colour > 15) throw ConsoleError(ErrorNumber::illegalFunctionCall);
  colour_ = colour;
}

void Console::locate(int row, int column) {
  // The range is checked before anything is stored, so a refused position leaves the cursor where
  // it was.
  if (row < 1 || row > Surface::rows || column < 1 || column > Surface::columns) {
    throw ConsoleError(ErrorNumber::illegalFunctionCall);
  }
  cursor_ = Cell{row, column};
  // An explicit position ends the state after a written column 80, in which channelColumn reports
  // 81.
  column80Written_ = false;
}

void Console::beep() { device_->beep(); }

std::optional<Key> Console::scriptKey() {
  // Keys already in the queue go first; the reader is asked only once the queue is empty.
  if (!settings_.script.keys.empty()) {
    const Key key = settings_.script.keys.front();
    settings_.script.keys.pop_front();
    return key;
  }
  if (!settings_.script.reader) return std::nullopt;
  std::optional<Key> key = settings_.script.reader->next();
  leaveOnEndSignal();  // the wait for more of a piped script was interrupted
  // A reader that has run dry is dropped, so later calls go straight on to the device.
  if (!key) settings_.script.reader.reset();
  return key;
}

Key Console::pollKey() {
  leaveOnEndSignal();
  if (std::optional<Key> key = scriptKey()) return *key;
  try {
    return device_->pollKey();
  } catch (const CloseRequest&) {
    closeRequested();
    // A close that was declined counts as no key, since a poll must not wait for one.
    return Key();
  }
}

Key Console::waitKey(std::span<const Key> offered) {
  inputRequest();
  inputKind_ = InputKind::key;
  return nextKey(offered);
}

void Console::inputRequest() {
  if (!settings_.dumps.directory.empty()) writeScreenDump();
}

void Console::leaveOnEndSignal() const {
  if (const int signalNumber = pendingEndSignal(); signalNumber != 0) {
    SignalEnd end;
    end.signalNumber = signalNumber;
    throw end;
  }
}

Key Console::nextKey(std::span<const Key> offered) {
  // Checked ahead of the script, so that a signal also ends a run whose script still has keys.
  leaveOnEndSignal();
  device_->present(surface_);
  if (std::optional<Key> key = scriptKey()) return *key;
  if (settings_.script.stopAtFirstKeyWait) throw StoppedAtKeyWait{};
  device_->expectInput(inputKind_, offered);
  if (waitForUserHook_) waitForUserHook_();
  for (;;) {
    try {
      return device_->waitKey();
    } catch (const CloseRequest&) {
      // Returns only if the user declined to close. The question may have changed the picture, so
      // it is presented again before the wait resumes.
      closeRequested();
      device_->present(surface_);
    }
  }
}

void Console::closeRequested() {
  // The confirmation may itself wait for a key and meet a second close, which leads back here; the
  // flag then ends the program instead of asking again.
  if (askingToClose_ || !closeConfirmation_) throw ProgramEnd{};
  // The destructor clears the flag even when the confirmation leaves by an exception.
  struct Asking {
    bool& flag;
    explicit Asking(bool& f) : flag(f) { flag = true; }
    ~Asking() { flag = false; }
  } asking(askingToClose_);
  if (closeConfirmation_()) throw ProgramEnd{};
}

Console::ScreenState Console::saveScreen() const {
  return ScreenState{surface_, cursor_, colour_, column80Written_};
}

void Console::restoreScreen(const ScreenState& state) {
  surface_.restore(state.surface);
  cursor_ = state.cursor;
  colour_ = state.colour;
  column80Written_ = state.column80Written;
}

bool Console::takesKeys() const { return device_->takesKeys(); }

std::string Console::recoveryCopyPath() const { return device_->recoveryCopyPath(); }

void Console::noteUnsavedInput(bool unsaved) { device_->unsavedInput(unsaved); }

void Console::reportOnStandardError(const std::string& line) {
  if (device_->drawsOnStandardError()) return;
  std::cerr << line << std::endl;
}

void Console::writeScreenDump() {
  // Counted before the write, so a lost dump uses up its number and the later dumps keep theirs.
  ++screenDumpCount_;
  try {
    lumaret::writeScreenDump(settings_.dumps.directory, screenDumpCount_, surface_);
  } catch (const std::exception& failure) {
    // A lost dump must not pass unnoticed, but it is no reason to stop the run.
    if (!dumpFailureReported_) std::cerr << substitute(tr("lumaret: screen dump: %s"), {failure.what()}) << '\n';
    // Only the first failure is reported at once; the others are counted for finish. Three lost
    // dumps give one message now and the total of 3 at the end.
    dumpFailureReported_ = true;
    ++lostDumps_;
  }
}

void Console::terminate() { throw ProgramEnd{}; }

void Console::fatalErrorReport(const ConsoleError& error, const std::string& advice) {
  // Built as code page 437 for the screen and converted for standard error before any printing, so
  // the report survives a screen that fails.
  std::string line = error.message() + substitute(screenText(" (Fehler %s)"), {std::to_string(error.number())});
  if (!error.subject().empty()) line += " " + error.subject();
  // Written to standard error once the device has given the terminal back.
  fatalErrorLine_ = utf8FromCp437(line);
  // The advice goes the other way: it arrives as UTF-8 and is converted only for the screen.
  if (!advice.empty()) fatalErrorLine_ += "\n" + advice;
  try {
    // Starts a fresh row if the error struck in the middle of one.
    if (channelColumn(Channel::screen) != 1) printText(Channel::screen, "", LineEnd::yes);
    printText(Channel::screen, line, LineEnd::yes);
    if (!advice.empty()) printText(Channel::screen, cp437Lenient(advice), LineEnd::yes);
  } catch (const ConsoleError&) {
    // The report is on standard error already; the screen shows what it can.
  }
  if (!settings_.dumps.directory.empty()) {
    writeScreenDump();
    // Keeps finish from writing a second dump. This one is taken before the key hint is printed,
    // so it shows the report alone.
    finalDumpWritten_ = true;
  }
  // The report stays until a key is pressed; a device without keys does not wait.
  if (!device_->takesKeys()) return;
  try {
    printText(Channel::screen, screenText(" weiter mit beliebiger Taste"), LineEnd::yes);
    // nextKey is used rather than waitKey, which would write one more dump, with the hint in it.
    static constexpr std::array<Key, 1> offered = {Key::typed(13)};
    (void)nextKey(offered);
  } catch (const ProgramEnd&) {
    // Closed or ended instead of a key: the program ends all the same.
  } catch (const KeyScriptExhausted&) {
    // A key script used up: there is nobody to wait for.
  } catch (const ConsoleError&) {
    // The hint row could not be printed: the report stands, and goes to standard error.
  }
}

void Console::finish() noexcept {
  // An explicit call is followed by the one from the destructor, which must find nothing left to
  // do.
  if (finished_) return;
  finished_ = true;
  // The last dump comes before the count of lost dumps is read, so its own failure is included.
  if (!settings_.dumps.directory.empty() && !finalDumpWritten_) writeScreenDump();
  closeFiles();
  // A single lost dump has already been reported when it happened.
  if (lostDumps_ > 1) {
    endLines_.push_back(substitute(tr("lumaret: %s screen dumps could not be written"), {std::to_string(lostDumps_)}));
  }
  // The terminal is given back before the collected lines are written, so they do not land in the
  // picture.
  device_->releaseScreen();
  if (!fatalErrorLine_.empty()) std::cerr << fatalErrorLine_ << std::endl;
  for (const std::string& line : endLines_) std::cerr << line << std::endl;
  device_->shutdown();
}

}  // namespace lumaret
