#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/Clock.h"
#include "console/Console.h"
#include "console/DirectoryListing.h"
#include "console/DosPaths.h"
#include "console/FileChannels.h"
#include "console/Printer.h"
#include "console/SystemCalls.h"

namespace lumaret {

// What the Console's file operations stand on, one part per concern: the DOS
// path rules, the directory listing, the file channels 1 to 3, the printer and
// the clock, all on one system-call seam. Paths arrive as code page 437 texts
// with "\" or "/" between directories and an optional drive letter; names are
// matched without regard to case. Failures throw ConsoleError.
class FileServices {
 public:
  static constexpr int firstChannel = FileChannels::firstChannel;
  static constexpr int lastChannel = FileChannels::lastChannel;
  static constexpr std::size_t maxItemBytes = FileChannels::maxItemBytes;

  // `system` may be null: the real operating system. Relative drive
  // directories and a relative printer path are taken from the current
  // directory now, so a later changeDirectory does not move them. Throws
  // std::invalid_argument for a fixed clock that is not "YYYY-MM-DD hh:mm:ss".
  FileServices(const ConsoleSettings& settings, std::unique_ptr<SystemCalls> system);
  ~FileServices();
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  // ---- Channels (FileChannels) ---------------------------------------------
  void openRead(std::string_view name, int channel) { channels_.openRead(name, channel); }
  bool fileExists(std::string_view name) const;
  void openWrite(std::string_view name, int channel) { channels_.openWrite(name, channel); }
  void close(int channel) { channels_.close(channel); }
  bool isOpen(int channel) const { return channels_.isOpen(channel); }
  void discard(int channel) noexcept { channels_.discard(channel); }
  void writeRecord(int channel, std::span<const RecordItem> items) {
    channels_.writeRecord(channel, items);
  }
  void writeLine(int channel, std::string_view text) { channels_.writeLine(channel, text); }
  double readNumber(int channel) { return channels_.readNumber(channel); }
  std::string readText(int channel) { return channels_.readText(channel); }
  // Closes every channel and the printer quietly; a file still open for
  // writing is discarded, its target left as it was.
  void closeAll() noexcept;

  // ---- Directories (DosPaths, DirectoryListing) ----------------------------
  void changeDirectory(std::string_view path) { paths_.changeDirectory(path); }
  DirectoryListing listDirectory(std::string_view pattern, EmptyListing empty = EmptyListing::error) {
    return lumaret::listDirectory(*system_, paths_, pattern, empty);
  }

  // ---- Printer (Printer) ---------------------------------------------------
  // To the target, or to the settings' printer in memory when there is one.
  void writePrinter(std::string_view bytes) { printer_.write(bytes); }
  void endPrintout() { printer_.endPrintout(); }

  // ---- Clock (Clock) -------------------------------------------------------
  std::string dateText() const { return clock_.dateText(); }
  std::string timeText() const { return clock_.timeText(); }

 private:
  static std::string currentDirectoryOf(SystemCalls& system);

  std::unique_ptr<SystemCalls> system_;
  std::string startDirectory_;
  Clock clock_;
  DosPaths paths_;
  FileChannels channels_;
  Printer printer_;
};

}  // namespace lumaret
