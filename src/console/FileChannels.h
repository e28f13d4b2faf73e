#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/DosPaths.h"
#include "console/DecimalValue.h"
#include "console/RecordItem.h"
#include "console/SystemCalls.h"

namespace lumaret {

// The numbered file channels 1 to 3: sequential text files of comma-separated
// records, read item by item or written record by record. Failures throw
// ConsoleError.
class FileChannels {
 public:
  static constexpr int firstChannel = 1;
  static constexpr int lastChannel = 3;
  // The longest item readItem takes; a longer one is refused (error 13), so
  // that a huge line cannot fill the memory.
  static constexpr std::size_t maxItemBytes = 64 * 1024;

  FileChannels(SystemCalls& system, const DosPaths& paths);
  ~FileChannels();
  FileChannels(const FileChannels&) = delete;
  FileChannels& operator=(const FileChannels&) = delete;

  // Missing file 53, missing directory or unmapped drive 76, a directory or an
  // unreadable file 75, a bad name 64, a bad channel 52, a channel in use 55.
  void openRead(std::string_view name, int channel);
  // Writes to a temporary file beside the target; close puts it in place. An
  // existing file whose name differs only in case is the target; a link to a
  // file has that file replaced, which keeps its permission bits and, where
  // the program may set them, its owner and group. Missing directory 76; a
  // target that is not a regular file (directory, device, pipe, socket,
  // dangling link), a write-protected one (even for root) or no permission 75;
  // a writable file in a directory that takes no new file 70 with its own
  // message; a read-only file system 70; a name the listing would hide or
  // could not show (".x", control characters) 64; a full disk 61; other
  // faults 57. Temporary files that killed runs left in the directory go.
  void openWrite(std::string_view name, int channel);
  // A channel that is not open is left alone (52 for a number outside 1–3).
  // Writing: syncs the temporary file and renames it over the target; on any
  // failure the temporary file is removed, the target is untouched and 57 or
  // 61 is raised.
  void close(int channel);
  // Closes two channels open for writing as one pair (a .dat and its .ein):
  // both temporary files synced, then both renamed over their targets, the
  // second first, while the pair lock of the first's directory is held, so
  // that a reader holding it sees the old pair or the new one, never one of
  // each. Fails as close does, both temporary files removed.
  void closePair(int first, int second);
  // Holds the pair lock of the directory `name` lies in (shared for a
  // reader of a pair) until releasePairLock; where the directory cannot be
  // opened, nothing is held and the read goes on as without.
  void holdPairLock(std::string_view name, bool exclusive);
  void releasePairLock() noexcept;
  bool isOpen(int channel) const;
  // Closes a channel quietly; a file open for writing is dropped and its target
  // left as it was. A channel that is not open, or a bad number, is ignored.
  void discard(int channel) noexcept;
  // One record: the items separated by ",", texts in double quotes, numbers in
  // the free number format, then 13 10. A failed write removes the temporary
  // file, frees the channel and raises 61 or 57.
  void writeRecord(int channel, std::span<const RecordItem> items);
  // One line of text as it stands, then 13 10; fails as writeRecord does.
  void writeLine(int channel, std::string_view text);
  // The next item: 62 past the end of the file, 13 for a number item that is
  // not a number or an item longer than maxItemBytes, 57 for a read fault.
  double readNumber(int channel);
  std::string readText(int channel);
  // Closes every channel quietly; a file still open for writing is discarded,
  // its target left as it was.
  void closeAll() noexcept;

 private:
  struct OpenFile;

  OpenFile& openChannel(int channel);
  void writeLineBytes(int channel, OpenFile& file, std::string line);
  void checkFreeChannel(int channel) const;
  int peekByte(OpenFile& file);
  int readByte(OpenFile& file);
  // Reads up to the first byte for which `ends` holds and returns it, read,
  // or -1 at the end of the file; the bytes before it are appended to `item`
  // unless it is null (13 when the item grows past maxItemBytes).
  int readRun(OpenFile& file, std::string* item, bool (*ends)(char));
  // The next item in `item_`, which keeps its room from item to item, so that
  // reading a file's numbers allocates nothing.
  std::string_view readRawItem(OpenFile& file);
  // The next item where the buffer holds it whole, unquoted, with the comma
  // or line end after it: taken in place, without a copy. False, and nothing
  // taken, where readRawItem must read it.
  bool takeBufferedItem(OpenFile& file, std::string_view& item);
  // The same for an item that is one decimal number: scanned in place, in
  // one pass over its bytes.
  bool takeBufferedNumber(OpenFile& file, DecimalScan& number);

  // Syncs the temporary file of write channel `channel`; discards both
  // channels of a pair and raises on a failure.
  void syncForClose(int channel, int other);
  void lockDirectory(const std::string& directory, bool exclusive);

  SystemCalls& system_;
  FileHandle pairLock_;  // the directory of a pair being read or put in place
  std::string pairLockDirectory_;  // its path, while it is kept open unlocked
  bool pairLocked_ = false;
  const DosPaths& paths_;
  std::array<std::unique_ptr<OpenFile>, lastChannel + 1> channels_;
  std::string item_;
};

}  // namespace lumaret
