#include "batch/BatchTest.h"

#include <stdexcept>
#include <utility>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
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
  return settings;
}

// The path as the console takes it: absolute, so that nothing in it reads as a
// drive letter, and in code page 437.
std::string consolePath(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  if (error) throw BatchFileError("Pfad nicht lesbar: " + error.message());
  try {
    return cp437(absolute.string());
  } catch (const std::invalid_argument&) {
    throw BatchFileError("Dateiname mit Zeichen außerhalb von Codepage 437");
  }
}

}  // namespace

std::string consoleErrorText(const ConsoleError& error) { return utf8FromCp437(error.message()); }

BatchTest::BatchTest(const std::filesystem::path& file, std::optional<double> c1,
                     const std::string& clock)
    : printer_(std::make_shared<std::string>()),
      console_(std::make_unique<Console>(makeHeadlessDevice(), batchSettings(clock, printer_))),
      session_{*console_, record_} {
  console_->setScreenMode();
  console_->onError();
  record_.colours.setStartValues();
  record_.startReset();

  const std::string path = consolePath(file);
  try {
    readTestDataFile(*console_, path, record_);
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
    throw BatchFileError("Auswertung: " + consoleErrorText(error));
  }
}

BatchTest::~BatchTest() = default;

const std::string& BatchTest::printerBytes() const { return *printer_; }

}  // namespace lumaret
