#include "batch/BatchTest.h"

#include <stdexcept>
#include <optional>
#include <utility>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Messages.h"
#include "console/Device.h"
#include "evaluation/Evaluation.h"
#include "readings/TestDataFile.h"

namespace lumaret {

namespace {

// No screen, no keyboard, the printer in memory: a screen that waits for a key
// ends its drawing there.
ConsoleSettings batchSettings(const std::string& clock, std::shared_ptr<std::string> printer) {
  ConsoleSettings settings;
  settings.printerMemory = std::move(printer);
  settings.fixedClock = clock;
  settings.stopAtFirstKeyWait = true;
  // The files a command reads are named when it starts: a folder of many
  // tests is read once, not once for each test's missing companion file.
  settings.directoriesUnchanging = true;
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

namespace {

// ASCII letters compared without regard to case; other bytes as they are.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// `path` with every part that does not exist as written replaced by the
// entry of its directory that matches it without regard to case (the first
// in name order); nothing when a part matches no entry.
std::optional<std::filesystem::path> matchIgnoringCase(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path found;
  for (const std::filesystem::path& part : path) {
    std::filesystem::path next = found / part;
    if (found.empty()) next = part;
    if (!std::filesystem::exists(next, error)) {
      std::optional<std::filesystem::path> match;
      const std::filesystem::path directory = found.empty() ? "." : found;
      for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::filesystem::path name = entry.path().filename();
        if (sameIgnoringCase(name.string(), part.string()) && (!match || name < match->filename())) {
          match = found.empty() ? name : found / name;
        }
      }
      if (!match) return std::nullopt;
      next = *match;
    }
    found = next;
  }
  return found;
}

}  // namespace

std::string resolveTestFile(const std::string& name) {
  std::error_code error;
  if (name.empty() || std::filesystem::is_regular_file(name, error)) return name;
  std::vector<std::filesystem::path> candidates{name};
  const std::string extension = std::filesystem::path(name).extension().string();
  if (!sameIgnoringCase(extension, ".dat")) candidates.insert(candidates.begin(), name + ".dat");
  for (const std::filesystem::path& candidate : candidates) {
    if (const auto match = matchIgnoringCase(candidate);
        match && std::filesystem::is_regular_file(*match, error)) {
      return match->string();
    }
  }
  return name;
}

std::string consoleErrorText(const ConsoleError& error) { return errorMessageInLocale(error.number()); }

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
  record_.colours.setStartValues();
  record_.startReset();

  const std::string path = consolePath(file);
  try {
    readTestDataFile(console, path, record_);
    singleReadingsLoad_ = loadSingleReadings(console, path, record_);
  } catch (const DataFileRefused& refusal) {
    throw BatchFileError(refusal.reason);
  } catch (const ConsoleError& error) {
    throw BatchFileError(consoleErrorText(error));
  }
  record_.fileName = Console::upperCase(cp437(file.stem().string()));
  record_.dataValid = true;
  if (c1) {
    record_.c1 = *c1;
    record_.c1Balanced = true;
  }
  try {
    evaluate(record_);
  } catch (const ConsoleError& error) {
    throw BatchFileError(tr("evaluation: ") + consoleErrorText(error));
  }
}

}  // namespace lumaret
