// The Console's files, directories, printer and clock, on the parts it owns:
// each operation names the file, directory or printer of an error it raises;
// the directory listing is shown on the screen.

#include "base/Cp437.h"
#include "console/Console.h"
#include "console/DirectoryListing.h"
#include "base/ScreenText.h"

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

std::string Console::dateText() const { return clock_.dateText(); }

std::string Console::timeText() const { return clock_.timeText(); }

void Console::listFiles(std::string_view pattern, EmptyListing empty) {
  // The listing is read whole first, so an error leaves the screen untouched.
  const DirectoryListing listing =
      naming([&] { return pattern; }, [&] { return lumaret::listDirectory(*system_, paths_, pattern, empty); });
  printText(Channel::screen, listing.currentDirectory, LineEnd::yes);
  for (const std::string& line : listingLines(listing.entries)) {
    printText(Channel::screen, line, LineEnd::yes);
  }
  printNumber(Channel::screen, static_cast<double>(listing.freeBytes));
  printText(Channel::screen, screenText("Bytes frei"), LineEnd::yes);
}

void Console::changeDirectory(std::string_view path) {
  naming([&] { return path; }, [&] { paths_.changeDirectory(path); });
}

void Console::openRead(std::string_view name, int channel) {
  naming([&] { return name; }, [&] { channels_.openRead(name, channel); });
  channelNames_[channel] = std::string(name);
}

bool Console::fileExists(std::string_view name) const { return paths_.exists(name); }

void Console::openWrite(std::string_view name, int channel) {
  naming([&] { return name; }, [&] { channels_.openWrite(name, channel); });
  channelNames_[channel] = std::string(name);
}

void Console::close(int channel) {
  naming([&] { return channelNames_[channel]; }, [&] { channels_.close(channel); });
}

void Console::closePair(int first, int second) {
  naming([&] { return channelNames_[first]; }, [&] { channels_.closePair(first, second); });
}

bool Console::isOpen(int channel) const { return channels_.isOpen(channel); }

void Console::endPrintout() {
  naming([&] { return cp437Lenient(settings_.printer.target); }, [&] { printer_.endPrintout(); });
}

void Console::discard(int channel) noexcept { channels_.discard(channel); }

void Console::writeRecord(int channel, std::span<const RecordItem> items) {
  naming([&] { return channelNames_[channel]; }, [&] { channels_.writeRecord(channel, items); });
}

void Console::writeLine(int channel, std::string_view text) {
  naming([&] { return channelNames_[channel]; }, [&] { channels_.writeLine(channel, text); });
}

void Console::readItem(int channel, double& value) {
  value = naming([&] { return channelNames_[channel]; }, [&] { return channels_.readNumber(channel); });
}

void Console::readItem(int channel, std::string& value) {
  value = naming([&] { return channelNames_[channel]; }, [&] { return channels_.readText(channel); });
}

void Console::writePrinter(std::string_view bytes) {
  naming([&] { return cp437Lenient(settings_.printer.target); }, [&] { printer_.write(bytes); });
}

void Console::closeFiles() noexcept {
  channels_.closeAll();
  printer_.close();
}

}  // namespace lumaret
