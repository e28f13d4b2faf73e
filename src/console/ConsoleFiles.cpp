// The Console's files, directories, printer and clock: thin wrappers over
// FileServices, plus the screen form of the directory listing.

#include "console/Console.h"
#include "console/FileServices.h"

namespace lumaret {

std::string Console::dateText() const { return files_->dateText(); }

std::string Console::timeText() const { return files_->timeText(); }

void Console::listFiles(std::string_view pattern) {
  // The listing is read whole first, so an error leaves the screen untouched.
  const DirectoryListing listing = files_->listDirectory(pattern);
  printText(Channel::screen, listing.currentDirectory, LineEnd::yes);
  for (const std::string& line : listingLines(listing.entries)) {
    printText(Channel::screen, line, LineEnd::yes);
  }
  printNumber(Channel::screen, static_cast<double>(listing.freeBytes));
  printText(Channel::screen, "Bytes frei", LineEnd::yes);
}

void Console::changeDirectory(std::string_view path) { files_->changeDirectory(path); }

void Console::openRead(std::string_view name, int channel) { files_->openRead(name, channel); }

void Console::openWrite(std::string_view name, int channel) { files_->openWrite(name, channel); }

void Console::close(int channel) { files_->close(channel); }

bool Console::isOpen(int channel) const { return files_->isOpen(channel); }

void Console::endPrintout() { files_->endPrintout(); }

void Console::discard(int channel) noexcept { files_->discard(channel); }

void Console::writeRecord(int channel, std::span<const RecordItem> items) {
  files_->writeRecord(channel, items);
}

void Console::readItem(int channel, double& value) { value = files_->readNumber(channel); }

void Console::readItem(int channel, std::string& value) { value = files_->readText(channel); }

void Console::writePrinter(std::string_view bytes) { files_->writePrinter(bytes); }

}  // namespace lumaret
