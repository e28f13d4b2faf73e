#include "batch/BatchTest.h"

#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <optional>
#include <utility>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Messages.h"
#include "console/Device.h"
#include "console/DosPaths.h"
#include "console/SystemCalls.h"
#include "evaluation/Evaluation.h"
#include "evaluation/WavefrontStatistics.h"
#include "readings/TestDataFile.h"

namespace lumaret {

namespace {

// No screen, no keyboard, the printer in memory: a screen that waits for a key
// ends its drawing there.
ConsoleSettings batchSettings(const std::string& clock, std::shared_ptr<std::string> printer) {
  ConsoleSettings settings;
  settings.printer.memory = std::move(printer);
  settings.clock.fixed = clock;
  settings.script.stopAtFirstKeyWait = true;
  // The files a command reads are named when it starts: a folder of many
  // tests is read once, not once for each test's missing companion file.
  settings.drives.unchanging = true;
  return settings;
}

// The path as the console takes it, in code page 437: a relative path after
// "./", so that nothing in it reads as a drive letter and it is resolved from
// the current directory as given, without the directories above it.
std::string consolePath(const std::filesystem::path& file) {
  try {
    return cp437(file.is_absolute() ? file.string() : "./" + file.string());
  } catch (const std::invalid_argument&) {
    throw BatchFileError(tr("file name with characters outside code page 437"));
  }
}

}  // namespace

std::string resolveTestFile(const std::string& name) {
  std::optional<std::filesystem::file_time_type> written;
  return resolveTestFile(name, written);
}

std::string resolveTestFile(const std::string& name, std::optional<std::filesystem::file_time_type>& written) {
  written.reset();
  if (name.empty()) return name;
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    const std::chrono::nanoseconds sinceEpoch =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    written = std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(sinceEpoch));
    return name;
  }
  // The DOS path rules the load applies to the path it is given: each part
  // matched without regard to case, a relative path taken after "./" so that
  // nothing in it reads as a drive letter.
  std::string dosName;
  try {
    dosName = cp437(name);
  } catch (const std::invalid_argument&) {
    return name;
  }
  const bool relative = !std::filesystem::path(name).is_absolute();
  PosixSystemCalls system;
  const DosPaths paths(system, {}, "");
  std::vector<std::string> candidates{dosName};
  if (folded(std::filesystem::path(dosName).extension().string()) != ".DAT") {
    candidates.insert(candidates.begin(), dosName + ".dat");
  }
  for (const std::string& candidate : candidates) {
    const DosPaths::Resolution found = paths.resolve(paths.split(relative ? "./" + candidate : candidate));
    if (found.state == DosPaths::Resolution::State::found && found.kind == FileKind::regular) {
      return relative && found.path.starts_with("./") ? found.path.substr(2) : found.path;
    }
  }
  return name;
}

std::string consoleErrorText(const ConsoleError& error) {
  if (dynamic_cast<const BalancingNotConverged*>(&error) != nullptr) return tr("the balancing of c1 does not converge");
  return errorMessageInLocale(error.number());
}

BatchConsole::BatchConsole(const std::string& clock)
    : printer_(std::make_shared<std::string>()),
      console_(std::make_unique<Console>(makeHeadlessDevice(), batchSettings(clock, printer_))) {
  console_->onError();
}

BatchTest::BatchTest(const std::filesystem::path& file, std::optional<double> c1,
                     const std::string& clock)
    : own_(std::make_unique<BatchConsole>(clock)), console_(*own_), session_{console_.console(), record_} {
  read(file, c1);
}

BatchTest::BatchTest(BatchConsole& console, const std::filesystem::path& file,
                     std::optional<double> c1)
    : console_(console), session_{console_.console(), record_} {
  read(file, c1);
}

BatchTest::~BatchTest() = default;

void BatchTest::read(const std::filesystem::path& file, std::optional<double> c1) {
  Console& console = console_.console();
  // What an earlier test left: its screen (a blank one is not cleared again),
  // its printout, a file a refused load left open.
  console.setScreenMode();
  console_.printer().clear();
  for (int channel = 1; channel <= 3; ++channel) console.discard(channel);
  session_.colours.setStartValues();
  record_.startReset();

  const std::string path = consolePath(file);
  try {
    singleReadingsLoad_ = readTest(console, path, record_, session_.evaluation);
  } catch (const DataFileRefused& refusal) {
    throw BatchFileError(refusal.reason);
  } catch (const ConsoleError& error) {
    throw BatchFileError(consoleErrorText(error));
  }
  session_.fileName = Console::upperCase(cp437(file.stem().string()));
  if (c1) record_.c1 = C1Choice::keep(*c1);
  try {
    evaluateTest(session_);
  } catch (const ConsoleError& error) {
    throw BatchFileError(tr("evaluation: ") + consoleErrorText(error));
  }
}

void noteSingleReadings(const BatchTest& test, const std::string& file, std::ostream& err) {
  const SingleReadingsLoad& load = test.singleReadingsLoad();
  if (load.state != SingleReadingsLoad::State::ignored) return;
  if (load.mixedPairZone > 0) {
    const std::string companion = std::filesystem::path(singleReadingsPath(file)).filename().string();
    err << "lumaret: " << file << ": "
        << substitute(tr("%s and the .dat file are from two different saves (the mean of zone %s differs): single "
                         "readings not used"),
                      {companion, std::to_string(load.mixedPairZone)})
        << '\n';
    return;
  }
  err << "lumaret: " << file << ": " << substitute(tr("single readings not used: %s"), {load.reason}) << '\n';
}

void noteEdgeFault(const BatchTest& test, const std::string& file, std::ostream& err) {
  const EdgeFault fault = edgeFault(test.record());
  if (fault == EdgeFault::none) return;
  err << "lumaret: " << file << ": " << substitute(tr("no RMS or Strehl: %s"), {edgeFaultMessage(fault)}) << '\n';
}

}  // namespace lumaret
