#include "batch/BatchTest.h"

#include <fcntl.h>

#include <stdexcept>
#include <utility>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "console/SystemCalls.h"
#include "console/Device.h"
#include "evaluation/Evaluation.h"
#include "readings/TestDataFile.h"

namespace lumaret {

// The printer target the console is given; the capture takes its writes.
constexpr const char* capturedPrinterPath = "/dev/null";

// The real system, except that what is written to the printer target is kept
// here instead of reaching it.
class BatchTest::PrinterCapture : public PosixSystemCalls {
 public:
  int openFile(const std::string& path, int flags, unsigned mode, int& fd) override {
    const int error = PosixSystemCalls::openFile(path, flags, mode, fd);
    if (error == 0 && path == capturedPrinterPath && (flags & O_ACCMODE) != O_RDONLY) printerFd_ = fd;
    return error;
  }

  int writeFile(int fd, const char* data, std::size_t size, std::size_t& written) override {
    if (fd != printerFd_ || printerFd_ < 0) return PosixSystemCalls::writeFile(fd, data, size, written);
    bytes_.append(data, size);
    written = size;
    return 0;
  }

  int closeFile(int fd) override {
    if (fd == printerFd_) printerFd_ = -1;
    return PosixSystemCalls::closeFile(fd);
  }

  const std::string& bytes() const { return bytes_; }

 private:
  int printerFd_ = -1;
  std::string bytes_;
};

namespace {

ConsoleSettings batchSettings(const std::string& clock) {
  ConsoleSettings settings;
  settings.printerTarget = capturedPrinterPath;
  settings.fixedClock = clock;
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
    : console_(makeConsole(clock, printer_)), session_{*console_, record_} {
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

std::unique_ptr<Console> BatchTest::makeConsole(const std::string& clock, PrinterCapture*& printer) {
  auto capture = std::make_unique<PrinterCapture>();
  printer = capture.get();
  return std::make_unique<Console>(makeHeadlessDevice(), batchSettings(clock), std::move(capture));
}

const std::string& BatchTest::printerBytes() const { return printer_->bytes(); }

}  // namespace lumaret
