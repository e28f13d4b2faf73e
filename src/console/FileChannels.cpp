#include "console/FileChannels.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/ScreenText.h"
#include "console/NumberFormat.h"
#include "console/SaveTemporary.h"

namespace lumaret {
namespace {

[[noreturn]] void raise(ErrorNumber number) { throw ConsoleError(number); }

// The error number of a failed open, create or rename of a data file.
ErrorNumber fileErrorNumber(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ErrorNumber::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return ErrorNumber::pathFileAccessError;
    case EROFS: return ErrorNumber::permissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorNumber::diskFull;
    case ENAMETOOLONG: return ErrorNumber::badFileName;
    default: return ErrorNumber::deviceIoError;
  }
}

// The error number of a failed write, sync or close of a data file.
ErrorNumber writeErrorNumber(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? ErrorNumber::diskFull
                                                              : ErrorNumber::deviceIoError;
}

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

// A name the file system could not take as DOS took it.
bool isBadName(std::string_view name) {
  return name.empty() || name.find_first_of(std::string_view("\0*?", 3)) != std::string_view::npos;
}

constexpr int endOfFile = -1;
constexpr char endOfFileMark = 26;  // Ctrl-Z, the end of a DOS text file

// The read buffer of a channel; an item may run over several fillings.
constexpr std::size_t readBufferBytes = 16 * 1024;

void appendCapped(std::string& item, std::string_view bytes) {
  if (item.size() + bytes.size() > FileChannels::maxItemBytes) raise(ErrorNumber::typeMismatch);
  item += bytes;
}

// The bytes at which a run of an item's bytes ends (besides Ctrl-Z, which
// ends the file).
bool endsQuotedText(char c) { return c == '"' || isLineEnd(c); }
bool endsItem(char c) { return c == ',' || isLineEnd(c); }
bool startsItem(char c) { return !isBlank(c) && !isLineEnd(c); }

// In a read buffer ending at `end`: the first byte at or after `at` that may
// start an item.
const char* itemStart(const char* at, const char* end) {
  while (at != end && !startsItem(*at)) ++at;
  return at;
}

// Past the comma or line end at `stop` (a CR takes the LF after it), or null
// where the byte after a CR is not at hand.
const char* pastItemEnd(const char* stop, const char* end) {
  const char* next = stop + 1;
  if (*stop == '\r') {
    if (next == end || *next == endOfFileMark) return nullptr;
    if (*next == '\n') ++next;
  }
  return next;
}

}  // namespace

// One open file channel. A read channel buffers the file; a write channel
// writes to `temporaryPath` and is renamed to `targetPath` at close.
struct FileChannels::OpenFile {
  enum class Mode { read, write };
  Mode mode = Mode::read;
  FileHandle handle;
  std::unique_ptr<char[]> buffer;  // readBufferBytes, filled from position 0 to length
  std::size_t position = 0;
  std::size_t length = 0;
  bool atEnd = false;
  std::string temporaryPath;
  std::string targetPath;
};

FileChannels::FileChannels(SystemCalls& system, const DosPaths& paths)
    : system_(system), paths_(paths) {}

FileChannels::~FileChannels() { closeAll(); }

void FileChannels::checkFreeChannel(int channel) const {
  if (channel < firstChannel || channel > lastChannel) raise(ErrorNumber::badFileNumber);
  if (channels_[channel]) raise(ErrorNumber::fileAlreadyOpen);
}

FileChannels::OpenFile& FileChannels::openChannel(int channel) {
  if (channel < firstChannel || channel > lastChannel || !channels_[channel]) {
    raise(ErrorNumber::badFileNumber);
  }
  return *channels_[channel];
}

bool FileChannels::isOpen(int channel) const {
  return channel >= firstChannel && channel <= lastChannel && channels_[channel] != nullptr;
}

void FileChannels::openRead(std::string_view name, int channel) {
  checkFreeChannel(channel);
  if (isBadName(name)) raise(ErrorNumber::badFileName);
  const DosPaths::Parts parts = paths_.split(name);
  if (parts.unmappedDrive) raise(ErrorNumber::pathNotFound);
  const DosPaths::Resolution found = paths_.resolve(parts);
  if (found.state == DosPaths::Resolution::State::directoryMissing) raise(ErrorNumber::pathNotFound);
  if (found.state == DosPaths::Resolution::State::lastMissing) raise(ErrorNumber::fileNotFound);
  if (found.kind == FileKind::directory) raise(ErrorNumber::pathFileAccessError);
  // A named pipe or a socket would block the open until something writes to
  // it, and the program would hang: only files and devices are read.
  if (found.kind == FileKind::other) raise(ErrorNumber::pathFileAccessError);

  int fd = -1;
  const int error = system_.openFile(found.path, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, fd);
  if (error == ENOENT) raise(ErrorNumber::fileNotFound);
  if (error != 0) raise(fileErrorNumber(error));
  auto file = std::make_unique<OpenFile>();
  file->mode = OpenFile::Mode::read;
  file->handle = FileHandle(system_, fd);
  // Left uninitialised: every byte is read into before it is used.
  file->buffer = std::unique_ptr<char[]>(new char[readBufferBytes]);
  channels_[channel] = std::move(file);
}

namespace {

// A last name part the listing would hide (".x") or could not show (control
// characters): a save under it could not be found again.
bool isUnlistableName(std::string_view name) {
  if (name.empty() || name.front() == '.') return true;
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 32 || code == 127;
  });
}

}  // namespace

void FileChannels::openWrite(std::string_view name, int channel) {
  checkFreeChannel(channel);
  if (isBadName(name)) raise(ErrorNumber::badFileName);
  const DosPaths::Parts parts = paths_.split(name);
  if (parts.unmappedDrive) raise(ErrorNumber::pathNotFound);
  if (parts.components.empty() || isUnlistableName(parts.components.back())) {
    raise(ErrorNumber::badFileName);
  }
  const DosPaths::Resolution found = paths_.resolve(parts);
  if (found.state == DosPaths::Resolution::State::directoryMissing) raise(ErrorNumber::pathNotFound);

  std::string target = found.path;
  if (target.front() != '/') {
    std::string current;
    if (system_.currentDirectory(current) != 0) raise(ErrorNumber::deviceIoError);
    target = joinPath(current, target);
  }
  std::optional<FileStatus> existing;
  if (found.state == DosPaths::Resolution::State::found) {
    // A save writes a regular file or nothing: a name or link that leads to a
    // directory, a device, a pipe or a socket is refused, as the load refuses
    // it, and left as it is. A link to a file has that file replaced.
    std::string real;
    FileStatus status;
    if (system_.canonicalPath(target, real) != 0 || system_.fileStatus(real, status) != 0 ||
        status.kind != FileKind::regular) {
      raise(ErrorNumber::pathFileAccessError);
    }
    // Write-protected is write-protected, also for root, who may write anyway.
    if ((status.mode & 0222) == 0) raise(ErrorNumber::pathFileAccessError);
    const int access = system_.checkAccess(real, W_OK);
    if (access != 0) raise(fileErrorNumber(access));
    target = real;
    existing = status;
  } else {
    // Not there as a file, but maybe as a name: a dangling link is not
    // replaced by a file either.
    const std::string match = paths_.matchEntry(parentOf(target), parts.components.back());
    FileStatus status;
    if (system_.linkStatus(target, status) == 0 ||
        (!match.empty() && system_.linkStatus(joinPath(parentOf(target), match), status) == 0)) {
      raise(ErrorNumber::pathFileAccessError);
    }
  }

  // The temporary file lies beside the target, so the directory must take a
  // new file.
  const std::string directory = parentOf(target);
  if (const int access = system_.checkAccess(directory, W_OK | X_OK); access != 0) {
    if (existing && access != EROFS) {
      throw ConsoleError(ErrorNumber::permissionDenied,
                         screenText("Datei beschreibbar, Verzeichnis nicht"));
    }
    raise(fileErrorNumber(access));
  }
  removeStaleSaveTemporaries(system_, directory);

  std::string temporary;
  int fd = -1;
  const int error = createSaveTemporary(system_, directory, existing ? 0600 : 0666, temporary, fd);
  if (error != 0) {
    if (error == EACCES && existing) {
      throw ConsoleError(ErrorNumber::permissionDenied,
                         screenText("Datei beschreibbar, Verzeichnis nicht"));
    }
    raise(fileErrorNumber(error));
  }
  auto file = std::make_unique<OpenFile>();
  file->mode = OpenFile::Mode::write;
  file->handle = FileHandle(system_, fd);
  file->temporaryPath = temporary;
  file->targetPath = target;
  if (existing) {
    // The replaced file's owner and group where the program may set them
    // (root may; others keep their own), and its permission bits.
    if (system_.changeOwner(fd, existing->owner, existing->group) != 0) {
      (void)system_.changeOwner(fd, static_cast<unsigned>(-1), existing->group);
    }
    (void)system_.changeMode(fd, existing->mode & 07777);
  }
  channels_[channel] = std::move(file);
}

void FileChannels::discard(int channel) noexcept {
  if (channel < firstChannel || channel > lastChannel) return;
  std::unique_ptr<OpenFile> file = std::move(channels_[channel]);
  if (!file) return;
  (void)file->handle.close();
  if (file->mode == OpenFile::Mode::write && !file->temporaryPath.empty()) {
    (void)system_.removeFile(file->temporaryPath);
  }
}

void FileChannels::close(int channel) {
  if (channel < firstChannel || channel > lastChannel) raise(ErrorNumber::badFileNumber);
  if (!channels_[channel]) return;
  OpenFile& file = *channels_[channel];
  if (file.mode == OpenFile::Mode::read) {
    discard(channel);
    return;
  }
  const int syncError = system_.syncFile(file.handle.fd());
  if (syncError != 0) {
    discard(channel);
    raise(writeErrorNumber(syncError));
  }
  // Renamed while still open and locked, so that no other run takes the
  // complete file for the remains of a killed one.
  const int error = system_.renameFile(file.temporaryPath, file.targetPath);
  if (error == 0) file.temporaryPath.clear();
  paths_.forgetNames();
  discard(channel);  // removes the temporary file when the rename did not take it
  if (error != 0) {
    raise(error == ENOSPC || error == EDQUOT ? ErrorNumber::diskFull : fileErrorNumber(error));
  }
}

void FileChannels::syncForClose(int channel, int other) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::write) raise(ErrorNumber::badFileNumber);
  if (const int error = system_.syncFile(file.handle.fd()); error != 0) {
    discard(channel);
    discard(other);
    raise(writeErrorNumber(error));
  }
}

void FileChannels::holdPairLock(std::string_view name, bool exclusive) {
  releasePairLock();
  const DosPaths::Parts parts = paths_.split(name);
  if (parts.unmappedDrive) return;
  DosPaths::Parts directoryParts = parts;
  if (!directoryParts.components.empty()) directoryParts.components.pop_back();
  const DosPaths::Resolution found = paths_.resolve(directoryParts);
  if (found.state != DosPaths::Resolution::State::found) return;
  lockDirectory(found.path.empty() ? "." : found.path, exclusive);
}

void FileChannels::lockDirectory(const std::string& directory, bool exclusive) {
  releasePairLock();
  // With directories that stay as they are (a batch run), the directory of
  // the last pair stays open between its files, only unlocked: the tests of
  // one folder cost no open and close of it each.
  if (!pairLock_.isOpen() || pairLockDirectory_ != directory) {
    (void)pairLock_.close();
    pairLockDirectory_.clear();
    int fd = -1;
    if (system_.openFile(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd) != 0) return;
    pairLock_ = FileHandle(system_, fd);
    if (paths_.unchanging()) pairLockDirectory_ = directory;
  }
  pairLocked_ = system_.lockFileWaiting(pairLock_.fd(), !exclusive) == 0;
}

void FileChannels::releasePairLock() noexcept {
  if (pairLock_.isOpen() && !pairLockDirectory_.empty() &&
      (!pairLocked_ || system_.unlockFile(pairLock_.fd()) == 0)) {
    pairLocked_ = false;
    return;
  }
  pairLocked_ = false;
  pairLockDirectory_.clear();
  (void)pairLock_.close();
}

void FileChannels::closePair(int first, int second) {
  syncForClose(first, second);
  syncForClose(second, first);
  OpenFile& firstFile = *channels_[first];
  OpenFile& secondFile = *channels_[second];
  lockDirectory(parentOf(firstFile.targetPath), true);
  int error = system_.renameFile(secondFile.temporaryPath, secondFile.targetPath);
  if (error == 0) {
    secondFile.temporaryPath.clear();
    error = system_.renameFile(firstFile.temporaryPath, firstFile.targetPath);
    if (error == 0) firstFile.temporaryPath.clear();
  }
  releasePairLock();
  paths_.forgetNames();
  discard(first);  // removes a temporary file the rename did not take
  discard(second);
  if (error != 0) {
    raise(error == ENOSPC || error == EDQUOT ? ErrorNumber::diskFull : fileErrorNumber(error));
  }
}

void FileChannels::closeAll() noexcept {
  for (int channel = firstChannel; channel <= lastChannel; ++channel) discard(channel);
}

void FileChannels::writeRecord(int channel, std::span<const RecordItem> items) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::write) raise(ErrorNumber::badFileNumber);
  std::string record;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) record += ',';
    if (const double* number = std::get_if<double>(&items[i])) {
      record += freeFormat(*number);
    } else {
      record += '"';
      record += std::get<std::string>(items[i]);
      record += '"';
    }
  }
  writeLineBytes(channel, file, record);
}

void FileChannels::writeLine(int channel, std::string_view text) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::write) raise(ErrorNumber::badFileNumber);
  writeLineBytes(channel, file, std::string(text));
}

void FileChannels::writeLineBytes(int channel, OpenFile& file, std::string line) {
  line += "\r\n";
  const int error = writeAll(system_, file.handle.fd(), line.data(), line.size());
  if (error != 0) {
    discard(channel);
    raise(writeErrorNumber(error));
  }
}

int FileChannels::peekByte(OpenFile& file) {
  if (file.position == file.length) {
    if (file.atEnd) return endOfFile;
    std::size_t count = 0;
    const int error =
        system_.readFile(file.handle.fd(), file.buffer.get(), readBufferBytes, count);
    if (error != 0) raise(ErrorNumber::deviceIoError);
    file.position = 0;
    file.length = count;
    if (count == 0) {
      file.atEnd = true;
      return endOfFile;
    }
  }
  const char c = file.buffer[file.position];
  if (c == endOfFileMark) {
    file.atEnd = true;
    file.length = file.position;
    return endOfFile;
  }
  return static_cast<unsigned char>(c);
}

int FileChannels::readByte(OpenFile& file) {
  const int c = peekByte(file);
  if (c != endOfFile) ++file.position;
  return c;
}

int FileChannels::readRun(OpenFile& file, std::string* item, bool (*ends)(char)) {
  for (;;) {
    const int first = peekByte(file);
    if (first == endOfFile) return endOfFile;
    const char* const begin = file.buffer.get() + file.position;
    const char* const end = file.buffer.get() + file.length;
    const char* stop = begin;
    while (stop != end && !ends(*stop) && *stop != endOfFileMark) ++stop;
    if (item) appendCapped(*item, std::string_view(begin, static_cast<std::size_t>(stop - begin)));
    file.position += static_cast<std::size_t>(stop - begin);
    // At the buffer's end the next filling goes on; otherwise this is the
    // byte that ends the run, or Ctrl-Z, which peekByte takes as the end.
    if (stop != end) return readByte(file);
  }
}

std::string_view FileChannels::readRawItem(OpenFile& file) {
  // Blanks and line ends before an item are skipped, as are empty lines. The
  // bytes of an item are taken from the buffer a run at a time.
  int c = readRun(file, nullptr, startsItem);
  if (c == endOfFile) raise(ErrorNumber::inputPastEnd);

  std::string& item = item_;
  item.clear();
  auto endLine = [&](int lineEnd) {
    if (lineEnd == '\r' && peekByte(file) == '\n') readByte(file);
  };
  if (c == '"') {
    // A quoted text runs to the closing quote, or to the line end when the
    // quote is missing; the rest up to the comma or line end is dropped.
    c = readRun(file, &item, endsQuotedText);
    if (c == '"') c = readRun(file, nullptr, endsItem);
    if (isLineEnd(c)) endLine(c);
    return item;
  }
  if (!endsItem(static_cast<char>(c))) {
    item += static_cast<char>(c);
    c = readRun(file, &item, endsItem);
  }
  if (isLineEnd(c)) endLine(c);
  while (!item.empty() && isBlank(static_cast<unsigned char>(item.back()))) item.pop_back();
  return item;
}

bool FileChannels::takeBufferedItem(OpenFile& file, std::string_view& item) {
  const char* const buffer = file.buffer.get();
  const char* const end = buffer + file.length;
  const char* const start = itemStart(buffer + file.position, end);
  if (start == end || *start == '"' || *start == endOfFileMark) return false;
  const char* stop = start;
  while (stop != end && !endsItem(*stop) && *stop != endOfFileMark) ++stop;
  if (stop == end || *stop == endOfFileMark) return false;
  const char* const next = pastItemEnd(stop, end);
  if (!next) return false;
  const char* last = stop;
  while (last != start && isBlank(static_cast<unsigned char>(last[-1]))) --last;
  item = std::string_view(start, static_cast<std::size_t>(last - start));
  file.position = static_cast<std::size_t>(next - buffer);
  return true;
}

bool FileChannels::takeBufferedNumber(OpenFile& file, DecimalScan& number) {
  const char* const buffer = file.buffer.get();
  const char* const end = buffer + file.length;
  const char* const start = itemStart(buffer + file.position, end);
  number = scanDecimal(std::string_view(start, static_cast<std::size_t>(end - start)));
  if (number.length == 0) return false;
  // Blanks may follow the number, then the comma or line end; anything
  // else is for readRawItem and parseDecimal to judge.
  const char* stop = start + number.length;
  while (stop != end && isBlank(static_cast<unsigned char>(*stop))) ++stop;
  if (stop == end || !endsItem(*stop)) return false;
  const char* const next = pastItemEnd(stop, end);
  if (!next) return false;
  file.position = static_cast<std::size_t>(next - buffer);
  return true;
}

double FileChannels::readNumber(int channel) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::read) raise(ErrorNumber::badFileNumber);
  double value = 0;
  DecimalScan number;
  NumberParse parsed = NumberParse::invalid;
  if (takeBufferedNumber(file, number)) {
    parsed = scannedNumber(number, value);
  } else {
    std::string_view item;
    if (!takeBufferedItem(file, item)) item = readRawItem(file);
    parsed = parseDecimal(item, value);
  }
  switch (parsed) {
    case NumberParse::ok: return value;
    case NumberParse::overflow: raise(ErrorNumber::overflow);
    case NumberParse::invalid: break;
  }
  raise(ErrorNumber::typeMismatch);
}

std::string FileChannels::readText(int channel) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::read) raise(ErrorNumber::badFileNumber);
  return std::string(readRawItem(file));
}

}  // namespace lumaret
