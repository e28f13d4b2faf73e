#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "console/SystemCalls.h"

namespace lumaret {

// A fixed clock reading, as given by --clock.
struct ClockReading {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Reads "YYYY-MM-DD hh:mm:ss" (a real calendar date, hours 0–23); nothing when
// the text is not of that form.
std::optional<ClockReading> parseClockReading(std::string_view text);

// One entry of a directory listing, its name in code page 437.
struct ListedFile {
  std::string name;
  bool isDirectory = false;
};

// What listFiles shows: the current directory line, the matching entries
// sorted by name, and the free space of the drive.
struct DirectoryListing {
  std::string currentDirectory;
  std::vector<ListedFile> entries;
  std::uint64_t freeBytes = 0;
};

// The listing cell of one entry: the name padded to 8, "." and the extension
// padded to 4, then "<DIR> " or six blanks; a longer name or extension is kept
// whole and the cell widened to the next multiple of 18.
std::string listingCell(const ListedFile& entry);

// The cells packed into lines of at most 80 characters; a line holds at least
// one cell, however wide.
std::vector<std::string> listingLines(const std::vector<ListedFile>& entries);

// Whether `name` matches the DOS wildcard `pattern` ("*" and "?"), both split
// at their last "." into name and extension and compared without regard to
// case. Code page 437 texts.
bool matchesWildcard(std::string_view pattern, std::string_view name);

// The file channels 1 to 3, the printer sink, the clock and the DOS path rules
// behind the Console's file operations. Paths arrive as code page 437 texts
// with "\" or "/" between directories and an optional drive letter; names are
// matched without regard to case. Failures throw ConsoleError.
class FileServices {
 public:
  static constexpr int firstChannel = 1;
  static constexpr int lastChannel = 3;
  // The longest item readItem takes; a longer one is refused (error 13), so
  // that a huge line cannot fill the memory.
  static constexpr std::size_t maxItemBytes = 64 * 1024;

  // `system` may be null: the real operating system. Relative drive
  // directories and a relative printer path are taken from the current
  // directory now, so a later changeDirectory does not move them. Throws
  // std::invalid_argument for a fixed clock that is not "YYYY-MM-DD hh:mm:ss".
  FileServices(const ConsoleSettings& settings, std::unique_ptr<SystemCalls> system);
  ~FileServices();
  FileServices(const FileServices&) = delete;
  FileServices& operator=(const FileServices&) = delete;

  // ---- Channels ------------------------------------------------------------
  // Missing file 53, missing directory or unmapped drive 76, a directory or an
  // unreadable file 75, a bad name 64, a bad channel 52, a channel in use 55.
  void openRead(std::string_view name, int channel);
  // Writes to a temporary file beside the target; close puts it in place. An
  // existing file whose name differs only in case is the target. Missing
  // directory 76, no permission or a directory as target 75, a read-only file
  // system 70, a full disk 61, other faults 57.
  void openWrite(std::string_view name, int channel);
  // A channel that is not open is left alone (52 for a number outside 1–3).
  // Writing: syncs the temporary file and renames it over the target; on any
  // failure the temporary file is removed, the target is untouched and 57 or
  // 61 is raised.
  void close(int channel);
  bool isOpen(int channel) const;
  // Closes a channel quietly; a file open for writing is dropped and its target
  // left as it was. A channel that is not open, or a bad number, is ignored.
  void discard(int channel) noexcept;
  // One record: the items separated by ",", texts in double quotes, numbers in
  // the free number format, then 13 10. A failed write removes the temporary
  // file, frees the channel and raises 61 or 57.
  void writeRecord(int channel, std::span<const RecordItem> items);
  // The next item: 62 past the end of the file, 13 for a number item that is
  // not a number or an item longer than maxItemBytes, 57 for a read fault.
  double readNumber(int channel);
  std::string readText(int channel);
  // Closes every channel and the printer quietly; a file still open for
  // writing is discarded, its target left as it was.
  void closeAll() noexcept;

  // ---- Directories ---------------------------------------------------------
  // An empty path or a missing directory 76; refused by the system 75.
  void changeDirectory(std::string_view path);
  // The entries of the pattern's directory that match its last part ("*.dat").
  // No match 53, missing directory 76, an unreadable directory 75.
  DirectoryListing listDirectory(std::string_view pattern);

  // ---- Printer -------------------------------------------------------------
  // Sends the bytes to the printer target, opening it on first use (or appends
  // them to the settings' printer in memory, which cannot fail). A target
  // that cannot be opened 68; a failed write 57 (27 for a full device, 24 for
  // one that is not ready), after which the target is closed and the next
  // printout opens it anew.
  void writePrinter(std::string_view bytes);
  // The end of one printout. A "|COMMAND" printer is given the end of its
  // input and waited for, so each printout is one job of the command (a spooler
  // prints it now, not when the program ends) and a command that fails or dies
  // raises 57. A file or device printer stays open to the end of the run.
  void endPrintout();

  // ---- Clock ---------------------------------------------------------------
  // "mm-dd-yyyy" and "hh:mm:ss", local time rounded to the nearest second, or
  // the fixed clock.
  std::string dateText() const;
  std::string timeText() const;

 private:
  struct OpenFile;
  struct PathParts;
  // A path as the system knows it, each part matched without regard to case
  // where the exact name does not exist.
  struct Resolution {
    enum class State { found, lastMissing, directoryMissing };
    State state = State::found;
    std::string path;  // "" for the current directory
    FileKind kind = FileKind::other;  // of the path, when found
  };

  OpenFile& openChannel(int channel);
  void checkFreeChannel(int channel) const;
  int peekByte(OpenFile& file);
  int readByte(OpenFile& file);
  std::string readRawItem(OpenFile& file);

  PathParts splitPath(std::string_view dosPath) const;
  Resolution resolve(const PathParts& parts) const;
  // The entry of `directory` whose name equals `name` without regard to case
  // (the first in byte order when several do); "" when none.
  std::string matchEntry(const std::string& directory, const std::string& name) const;
  std::string displayDirectory(std::optional<char> drive) const;
  std::tm clockNow() const;
  void closePrinter() noexcept;

  std::unique_ptr<SystemCalls> system_;
  std::string startDirectory_;
  std::map<char, std::string> drives_;  // upper-case letter → absolute directory
  std::string printerTarget_;
  std::shared_ptr<std::string> printerMemory_;  // set: the printer is this text
  std::optional<ClockReading> fixedClock_;
  std::array<std::unique_ptr<OpenFile>, lastChannel + 1> channels_;

  FileHandle printer_;
  int printerProcess_ = -1;  // the shell of a "|COMMAND" target, while it runs
  bool printerIsDevice_ = false;
};

}  // namespace lumaret
