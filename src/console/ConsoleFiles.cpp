// The Console's files, directories, printer and clock: thin wrappers over
// FileServices, plus the screen form of the directory listing.

#include "base/Cp437.h"
#include "console/Console.h"
#include "console/FileServices.h"

namespace lumaret {

namespace {

// Runs `operation`; a ConsoleError on its way out is named after `subject()`
// (worked out only then) unless an inner operation has named it already.
template <typename Subject, typename Operation>
auto naming(Subject subject, Operation operation) {
  try {
    return operation();
  } catch (ConsoleError& error) {
    if (error.subject().empty()) error.setSubject(std::string(subject()));
    throw;
  }
}

}  // namespace

std::string Console::dateText() const { return files_->dateText(); }

std::string Console::timeText() const { return files_->timeText(); }

void Console::listFiles(std::string_view pattern, EmptyListing empty) {
  // The listing is read whole first, so an error leaves the screen untouched.
  const DirectoryListing listing =
      naming([&] { return pattern; }, [&] { return files_->listDirectory(pattern, empty); });
  printText(Channel::screen, listing.currentDirectory, LineEnd::yes);
  for (const std::string& line : listingLines(listing.entries)) {
    printText(Channel::screen, line, LineEnd::yes);
  }
  printNumber(Channel::screen, static_cast<double>(listing.freeBytes));
  printText(Channel::screen, "Bytes frei", LineEnd::yes);
}

void Console::changeDirectory(std::string_view path) {
  naming([&] { return path; }, [&] { files_->changeDirectory(path); });
}

void Console::openRead(std::string_view name, int channel) {
  naming([&] { return name; }, [&] { files_->openRead(name, channel); });
  channelNames_[channel] = std::string(name);
}

bool Console::fileExists(std::string_view name) const { return files_->fileExists(name); }

void Console::openWrite(std::string_view name, int channel) {
  naming([&] { return name; }, [&] { files_->openWrite(name, channel); });
  channelNames_[channel] = std::string(name);
}

void Console::close(int channel) {
  naming([&] { return channelNames_[channel]; }, [&] { files_->close(channel); });
}

bool Console::isOpen(int channel) const { return files_->isOpen(channel); }

void Console::endPrintout() {
  naming([&] { return cp437Lenient(settings_.printerTarget); }, [&] { files_->endPrintout(); });
}

void Console::discard(int channel) noexcept { files_->discard(channel); }

void Console::writeRecord(int channel, std::span<const RecordItem> items) {
  naming([&] { return channelNames_[channel]; }, [&] { files_->writeRecord(channel, items); });
}

void Console::writeLine(int channel, std::string_view text) {
  naming([&] { return channelNames_[channel]; }, [&] { files_->writeLine(channel, text); });
}

void Console::readItem(int channel, double& value) {
  value = naming([&] { return channelNames_[channel]; }, [&] { return files_->readNumber(channel); });
}

void Console::readItem(int channel, std::string& value) {
  value = naming([&] { return channelNames_[channel]; }, [&] { return files_->readText(channel); });
}

void Console::writePrinter(std::string_view bytes) {
  naming([&] { return cp437Lenient(settings_.printerTarget); }, [&] { files_->writePrinter(bytes); });
}

}  // namespace lumaret
