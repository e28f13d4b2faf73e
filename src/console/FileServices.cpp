#include "console/FileServices.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "console/NumberFormat.h"

namespace lumaret {

// ---- Errors -----------------------------------------------------------------

namespace {

using enum ErrorNumber;

[[noreturn]] void raise(ErrorNumber number) { throw ConsoleError(number); }

// The error number of a failed open, create or rename of a data file.
ErrorNumber fileErrorNumber(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return pathFileAccessError;
    case EROFS: return permissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case ENAMETOOLONG: return badFileName;
    default: return deviceIoError;
  }
}

// The error number of a failed write, sync or close of a data file.
ErrorNumber writeErrorNumber(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? diskFull : deviceIoError;
}

// ---- Names ------------------------------------------------------------------

// The upper case of a code page 437 byte as DOS compared names: a–z and the
// accented letters that have a capital in the code page.
std::uint8_t foldCase(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
  switch (c) {
    case 129: return 154;  // ü
    case 130: return 144;  // é
    case 132: return 142;  // ä
    case 134: return 143;  // å
    case 135: return 128;  // ç
    case 145: return 146;  // æ
    case 148: return 153;  // ö
    case 164: return 165;  // ñ
    default: return c;
  }
}

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(foldCase(static_cast<std::uint8_t>(c)));
  return out;
}

// A name as the system holds it (UTF-8) in code page 437, "?" for what the code
// page cannot show.
std::string cp437Name(std::string_view utf8) {
  std::string out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::optional<char32_t> codePoint = decodeUtf8(utf8, pos);
    if (!codePoint) {
      ++pos;
      out += '?';
      continue;
    }
    const std::optional<std::uint8_t> code = cp437FromCodePoint(*codePoint);
    out += code && *code >= 32 ? static_cast<char>(*code) : '?';
  }
  return out;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// The directory part of a path ("" for a bare name, "/" for the root).
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isInside(const std::string& path, const std::string& directory) {
  if (directory == "/") return !path.empty() && path.front() == '/';
  return path == directory ||
         (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
          path[directory.size()] == '/');
}

bool isBlank(int c) { return c == ' ' || c == '\t'; }
bool isLineEnd(int c) { return c == '\r' || c == '\n'; }

// "*" any run of characters, "?" exactly one; folded texts.
bool globMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starPattern = std::string_view::npos;
  std::size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starPattern = p++;
      starText = t;
    } else if (starPattern != std::string_view::npos) {
      p = starPattern + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

// ---- Free functions -----------------------------------------------------------

std::optional<ClockReading> parseClockReading(std::string_view text) {
  static constexpr std::string_view shape = "0000-00-00 00:00:00";
  if (text.size() != shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digitWanted = shape[i] == '0';
    const bool isDigit = text[i] >= '0' && text[i] <= '9';
    if (digitWanted != isDigit || (!digitWanted && text[i] != shape[i])) return std::nullopt;
  }
  auto number = [&](std::size_t start, std::size_t length) {
    int value = 0;
    for (std::size_t i = start; i < start + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  ClockReading reading{number(0, 4), number(5, 2), number(8, 2),
                       number(11, 2), number(14, 2), number(17, 2)};
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (reading.month < 1 || reading.month > 12 || reading.day < 1) return std::nullopt;
  const int days = monthDays[reading.month - 1] + (reading.month == 2 && isLeapYear(reading.year));
  if (reading.day > days || reading.hour > 23 || reading.minute > 59 || reading.second > 59) {
    return std::nullopt;
  }
  return reading;
}

std::string listingCell(const ListedFile& entry) {
  constexpr std::size_t cellWidth = 18;
  const auto [name, extension] = splitExtension(entry.name);
  std::string cell = padded(name, 8) + "." + padded(extension, 3) +
                     (entry.isDirectory ? "<DIR> " : "      ");
  const std::size_t width = (cell.size() + cellWidth - 1) / cellWidth * cellWidth;
  return padded(cell, width);
}

std::vector<std::string> listingLines(const std::vector<ListedFile>& entries) {
  constexpr std::size_t lineWidth = 80;
  std::vector<std::string> lines;
  std::string line;
  for (const ListedFile& entry : entries) {
    const std::string cell = listingCell(entry);
    if (!line.empty() && line.size() + cell.size() > lineWidth) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += cell;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
  const std::string foldedPattern = folded(pattern);
  const std::string foldedName = folded(name);
  const auto [patternName, patternExtension] = splitExtension(foldedPattern);
  const auto [fileName, fileExtension] = splitExtension(foldedName);
  return globMatch(patternName, fileName) && globMatch(patternExtension, fileExtension);
}

// ---- State --------------------------------------------------------------------

// One open file channel. A read channel buffers the file; a write channel
// writes to `temporaryPath` and is renamed to `targetPath` at close.
struct FileServices::OpenFile {
  enum class Mode { read, write };
  Mode mode = Mode::read;
  FileHandle handle;
  std::vector<char> buffer;
  std::size_t position = 0;
  std::size_t length = 0;
  bool atEnd = false;
  std::string temporaryPath;
  std::string targetPath;
};

// A DOS path taken apart: where it starts and the names below that.
struct FileServices::PathParts {
  std::optional<char> drive;
  bool unmappedDrive = false;
  std::string base;  // "" for the current directory
  std::vector<std::string> components;  // code page 437
};

FileServices::FileServices(const ConsoleSettings& settings, std::unique_ptr<SystemCalls> system)
    : system_(system ? std::move(system) : std::make_unique<PosixSystemCalls>()) {
  if (!settings.fixedClock.empty()) {
    fixedClock_ = parseClockReading(settings.fixedClock);
    if (!fixedClock_) throw std::invalid_argument("not a clock reading: " + settings.fixedClock);
  }
  (void)system_->currentDirectory(startDirectory_);
  auto absolute = [&](const std::string& path) {
    return path.empty() || path.front() == '/' ? path : joinPath(startDirectory_, path);
  };
  for (const auto& [letter, directory] : settings.drives) {
    drives_[static_cast<char>(foldCase(static_cast<std::uint8_t>(letter)))] =
        absolute(directory.string());
  }
  const std::string& target = settings.printerTarget;
  printerTarget_ = !target.empty() && target.front() == '|' ? target : absolute(target);
  printerMemory_ = settings.printerMemory;
}

FileServices::~FileServices() { closeAll(); }

// ---- Paths --------------------------------------------------------------------

FileServices::PathParts FileServices::splitPath(std::string_view dosPath) const {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  PathParts parts;
  std::string_view rest = path;
  if (rest.size() >= 2 && rest[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(rest[0]))) {
    const char letter = static_cast<char>(foldCase(static_cast<std::uint8_t>(rest[0])));
    parts.drive = letter;
    rest.remove_prefix(2);
    const auto mapped = drives_.find(letter);
    if (mapped == drives_.end()) {
      parts.unmappedDrive = true;
      return parts;
    }
    parts.base = mapped->second;
    // Without a leading separator the path goes on from the drive's current
    // directory: the working directory when it lies on that drive.
    if (rest.empty() || rest.front() != '/') {
      std::string root;
      std::string current;
      if (system_->canonicalPath(mapped->second, root) == 0 &&
          system_->currentDirectory(current) == 0 && isInside(current, root)) {
        parts.base = current;
      }
    }
  } else if (!rest.empty() && rest.front() == '/') {
    parts.base = "/";
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = std::min(rest.find('/', start), rest.size());
    if (end > start) parts.components.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string FileServices::matchEntry(const std::string& directory, const std::string& name) const {
  std::vector<DirectoryEntry> entries;
  if (system_->readDirectory(directory.empty() ? "." : directory, entries) != 0) return "";
  const std::string wanted = folded(name);
  std::string best;
  for (const DirectoryEntry& entry : entries) {
    if (folded(cp437Name(entry.name)) != wanted) continue;
    if (best.empty() || entry.name < best) best = entry.name;
  }
  return best;
}

FileServices::Resolution FileServices::resolve(const PathParts& parts) const {
  Resolution result;
  result.path = parts.base;
  if (!parts.base.empty()) {
    FileStatus status;
    if (system_->fileStatus(parts.base, status) != 0 || status.kind != FileKind::directory) {
      result.state = Resolution::State::directoryMissing;
    }
  }
  bool directory = true;  // whether result.path names a directory
  for (std::size_t i = 0; i < parts.components.size(); ++i) {
    const std::string& component = parts.components[i];
    const std::string name = utf8FromCp437(component);
    const bool last = i + 1 == parts.components.size();
    if (result.state != Resolution::State::found || !directory) {
      // Nothing exists below a missing or non-directory part.
      result.state = Resolution::State::directoryMissing;
      result.path = joinPath(result.path, name);
      continue;
    }
    std::string candidate = joinPath(result.path, name);
    FileStatus status;
    if (component != "." && component != ".." && system_->fileStatus(candidate, status) != 0) {
      const std::string match = matchEntry(result.path, component);
      if (match.empty() || system_->fileStatus(joinPath(result.path, match), status) != 0) {
        result.state = last ? Resolution::State::lastMissing
                            : Resolution::State::directoryMissing;
        result.path = candidate;
        continue;
      }
      candidate = joinPath(result.path, match);
    } else if (component == "." || component == "..") {
      status.kind = FileKind::directory;
    }
    result.path = candidate;
    directory = status.kind == FileKind::directory;
    result.kind = status.kind;
  }
  if (parts.components.empty()) result.kind = FileKind::directory;
  return result;
}

std::string FileServices::displayDirectory(std::optional<char> drive) const {
  std::string current;
  if (system_->currentDirectory(current) != 0) raise(deviceIoError);
  // The pattern's own drive first, then the drive with the deepest directory
  // holding the working directory.
  std::optional<char> shownDrive;
  std::string shownRoot;
  for (const auto& [letter, directory] : drives_) {
    std::string root;
    if (system_->canonicalPath(directory, root) != 0 || !isInside(current, root)) continue;
    const bool better = !shownDrive || (drive == letter && shownDrive != drive) ||
                        (shownDrive != drive && root.size() > shownRoot.size());
    if (better) {
      shownDrive = letter;
      shownRoot = root;
    }
  }
  if (!shownDrive) return cp437Name(current);
  std::string relative = current.substr(shownRoot == "/" ? 1 : shownRoot.size());
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return std::string(1, *shownDrive) + ":\\" + cp437Name(relative);
}

// ---- Channels -----------------------------------------------------------------

void FileServices::checkFreeChannel(int channel) const {
  if (channel < firstChannel || channel > lastChannel) raise(badFileNumber);
  if (channels_[channel]) raise(fileAlreadyOpen);
}

FileServices::OpenFile& FileServices::openChannel(int channel) {
  if (channel < firstChannel || channel > lastChannel || !channels_[channel]) {
    raise(badFileNumber);
  }
  return *channels_[channel];
}

bool FileServices::isOpen(int channel) const {
  return channel >= firstChannel && channel <= lastChannel && channels_[channel] != nullptr;
}

namespace {

// A name the file system could not take as DOS took it.
bool isBadName(std::string_view name) {
  return name.empty() || name.find_first_of(std::string_view("\0*?", 3)) != std::string_view::npos;
}

}  // namespace

void FileServices::openRead(std::string_view name, int channel) {
  checkFreeChannel(channel);
  if (isBadName(name)) raise(badFileName);
  const PathParts parts = splitPath(name);
  if (parts.unmappedDrive) raise(pathNotFound);
  const Resolution found = resolve(parts);
  if (found.state == Resolution::State::directoryMissing) raise(pathNotFound);
  if (found.state == Resolution::State::lastMissing) raise(fileNotFound);
  if (found.kind == FileKind::directory) raise(pathFileAccessError);
  // A named pipe or a socket would block the open until something writes to
  // it, and the program would hang: only files and devices are read.
  if (found.kind == FileKind::other) raise(pathFileAccessError);

  int fd = -1;
  const int error = system_->openFile(found.path, O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, fd);
  if (error == ENOENT) raise(fileNotFound);
  if (error != 0) raise(fileErrorNumber(error));
  auto file = std::make_unique<OpenFile>();
  file->mode = OpenFile::Mode::read;
  file->handle = FileHandle(*system_, fd);
  file->buffer.resize(maxItemBytes);
  channels_[channel] = std::move(file);
}

void FileServices::openWrite(std::string_view name, int channel) {
  checkFreeChannel(channel);
  if (isBadName(name)) raise(badFileName);
  const PathParts parts = splitPath(name);
  if (parts.unmappedDrive) raise(pathNotFound);
  if (parts.components.empty()) raise(badFileName);
  const Resolution found = resolve(parts);
  if (found.state == Resolution::State::directoryMissing) raise(pathNotFound);

  std::string target = found.path;
  unsigned mode = 0666;
  if (found.state == Resolution::State::found) {
    if (found.kind == FileKind::directory) raise(pathFileAccessError);
    // Replace the file a symbolic link points to, not the link, and honour a
    // file that is write-protected.
    std::string real;
    if (system_->canonicalPath(target, real) == 0) target = real;
    const int access = system_->checkAccess(target, W_OK);
    if (access != 0) raise(fileErrorNumber(access));
    FileStatus status;
    if (system_->fileStatus(target, status) == 0) mode = status.mode & 0777;
  }
  if (target.front() != '/') {
    std::string current;
    if (system_->currentDirectory(current) != 0) raise(deviceIoError);
    target = joinPath(current, target);
  }

  // The temporary file lies beside the target, hidden, with a name no other
  // run uses at the same time.
  static unsigned sequence = 0;
  const std::string stem = joinPath(parentOf(target), "." + baseNameOf(target) + ".");
  std::string temporary;
  int fd = -1;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    temporary = stem + std::to_string(::getpid()) + "-" + std::to_string(++sequence) + ".tmp";
    error = system_->openFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode, fd);
  }
  if (error != 0) raise(fileErrorNumber(error));

  auto file = std::make_unique<OpenFile>();
  file->mode = OpenFile::Mode::write;
  file->handle = FileHandle(*system_, fd);
  file->temporaryPath = temporary;
  file->targetPath = target;
  channels_[channel] = std::move(file);
}

void FileServices::discard(int channel) noexcept {
  if (channel < firstChannel || channel > lastChannel) return;
  std::unique_ptr<OpenFile> file = std::move(channels_[channel]);
  if (!file) return;
  (void)file->handle.close();
  if (file->mode == OpenFile::Mode::write && !file->temporaryPath.empty()) {
    (void)system_->removeFile(file->temporaryPath);
  }
}

void FileServices::close(int channel) {
  if (channel < firstChannel || channel > lastChannel) raise(badFileNumber);
  if (!channels_[channel]) return;
  OpenFile& file = *channels_[channel];
  if (file.mode == OpenFile::Mode::read) {
    discard(channel);
    return;
  }
  int error = system_->syncFile(file.handle.fd());
  if (error == 0) error = file.handle.close();
  if (error != 0) {
    discard(channel);
    raise(writeErrorNumber(error));
  }
  error = system_->renameFile(file.temporaryPath, file.targetPath);
  if (error == 0) file.temporaryPath.clear();
  discard(channel);  // removes the temporary file when the rename did not take it
  if (error != 0) raise(error == ENOSPC || error == EDQUOT ? diskFull : fileErrorNumber(error));
}

void FileServices::closeAll() noexcept {
  for (int channel = firstChannel; channel <= lastChannel; ++channel) discard(channel);
  closePrinter();
}

void FileServices::writeRecord(int channel, std::span<const RecordItem> items) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::write) raise(badFileNumber);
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
  record += "\r\n";
  const int error = writeAll(*system_, file.handle.fd(), record.data(), record.size());
  if (error != 0) {
    discard(channel);
    raise(writeErrorNumber(error));
  }
}

// ---- Reading --------------------------------------------------------------------

namespace {

constexpr int endOfFile = -1;
constexpr char endOfFileMark = 26;  // Ctrl-Z, the end of a DOS text file

}  // namespace

int FileServices::peekByte(OpenFile& file) {
  if (file.position == file.length) {
    if (file.atEnd) return endOfFile;
    std::size_t count = 0;
    const int error =
        system_->readFile(file.handle.fd(), file.buffer.data(), file.buffer.size(), count);
    if (error != 0) raise(deviceIoError);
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

int FileServices::readByte(OpenFile& file) {
  const int c = peekByte(file);
  if (c != endOfFile) ++file.position;
  return c;
}

namespace {

void appendCapped(std::string& item, int c) {
  if (item.size() >= FileServices::maxItemBytes) raise(typeMismatch);
  item += static_cast<char>(c);
}

}  // namespace

std::string FileServices::readRawItem(OpenFile& file) {
  // Blanks and line ends before an item are skipped, as are empty lines.
  int c = readByte(file);
  while (isBlank(c) || isLineEnd(c)) c = readByte(file);
  if (c == endOfFile) raise(inputPastEnd);

  std::string item;
  auto endLine = [&](int lineEnd) {
    if (lineEnd == '\r' && peekByte(file) == '\n') readByte(file);
  };
  if (c == '"') {
    // A quoted text runs to the closing quote, or to the line end when the
    // quote is missing; the rest up to the comma or line end is dropped.
    for (c = readByte(file); c != '"' && c != endOfFile && !isLineEnd(c); c = readByte(file)) {
      appendCapped(item, c);
    }
    if (c == '"') {
      for (c = readByte(file); c != ',' && c != endOfFile && !isLineEnd(c); c = readByte(file)) {
      }
    }
    if (isLineEnd(c)) endLine(c);
    return item;
  }
  for (; c != ',' && c != endOfFile && !isLineEnd(c); c = readByte(file)) appendCapped(item, c);
  if (isLineEnd(c)) endLine(c);
  while (!item.empty() && isBlank(static_cast<unsigned char>(item.back()))) item.pop_back();
  return item;
}

double FileServices::readNumber(int channel) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::read) raise(badFileNumber);
  const std::string item = readRawItem(file);
  double value = 0;
  switch (parseDecimal(item, value)) {
    case NumberParse::ok: return value;
    case NumberParse::overflow: raise(overflow);
    case NumberParse::invalid: break;
  }
  raise(typeMismatch);
}

std::string FileServices::readText(int channel) {
  OpenFile& file = openChannel(channel);
  if (file.mode != OpenFile::Mode::read) raise(badFileNumber);
  return readRawItem(file);
}

// ---- Directories ------------------------------------------------------------------

void FileServices::changeDirectory(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) raise(pathNotFound);
  const PathParts parts = splitPath(path);
  if (parts.unmappedDrive) raise(pathNotFound);
  const Resolution found = resolve(parts);
  if (found.state != Resolution::State::found) raise(pathNotFound);
  if (found.kind != FileKind::directory) raise(pathFileAccessError);
  const int error = system_->changeDirectory(found.path.empty() ? "." : found.path);
  if (error == ENOENT) raise(pathNotFound);
  if (error != 0) raise(pathFileAccessError);
}

DirectoryListing FileServices::listDirectory(std::string_view pattern) {
  std::string path(pattern);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t split = path.rfind('/');
  if (split == std::string::npos && path.size() >= 2 && path[1] == ':') split = 1;
  const std::string directoryPart = split == std::string::npos ? "" : path.substr(0, split + 1);
  std::string filePattern = split == std::string::npos ? path : path.substr(split + 1);
  if (filePattern.empty()) filePattern = "*.*";
  if (filePattern.find('\0') != std::string::npos) raise(badFileName);

  const PathParts parts = splitPath(directoryPart);
  if (parts.unmappedDrive) raise(pathNotFound);
  const Resolution found = resolve(parts);
  if (found.state != Resolution::State::found || found.kind != FileKind::directory) {
    raise(pathNotFound);
  }
  const std::string directory = found.path.empty() ? "." : found.path;

  std::vector<DirectoryEntry> entries;
  const int error = system_->readDirectory(directory, entries);
  if (error == ENOENT || error == ENOTDIR) raise(pathNotFound);
  if (error != 0) raise(pathFileAccessError);

  DirectoryListing listing;
  for (const DirectoryEntry& entry : entries) {
    if (entry.name.front() == '.') continue;  // hidden, and our own temporary files
    std::string name = cp437Name(entry.name);
    if (matchesWildcard(filePattern, name)) listing.entries.push_back({std::move(name), entry.isDirectory});
  }
  if (listing.entries.empty()) raise(fileNotFound);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const ListedFile& a, const ListedFile& b) {
              const std::string foldedA = folded(a.name);
              const std::string foldedB = folded(b.name);
              return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
            });
  if (system_->freeSpace(directory, listing.freeBytes) != 0) raise(deviceIoError);
  listing.currentDirectory = displayDirectory(parts.drive);
  return listing;
}

// ---- Printer ------------------------------------------------------------------------

void FileServices::writePrinter(std::string_view bytes) {
  if (bytes.empty()) return;
  if (printerMemory_) {
    printerMemory_->append(bytes);
    return;
  }
  if (!printer_.isOpen()) {
    int fd = -1;
    if (printerTarget_.empty()) raise(deviceUnavailable);
    if (printerTarget_.front() == '|') {
      const std::string command = printerTarget_.substr(1);
      int pid = -1;
      // The command runs where the program was started, as the user typed it.
      if (command.empty() || system_->startShell(command, startDirectory_, fd, pid) != 0) {
        raise(deviceUnavailable);
      }
      printerProcess_ = pid;
      printerIsDevice_ = false;
    } else {
      if (system_->openFile(printerTarget_, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY,
                            0666, fd) != 0) {
        raise(deviceUnavailable);
      }
      FileStatus status;
      printerIsDevice_ =
          system_->fileStatusOf(fd, status) == 0 && status.kind == FileKind::characterDevice;
    }
    printer_ = FileHandle(*system_, fd);
  }
  const int error = writeAll(*system_, printer_.fd(), bytes.data(), bytes.size());
  if (error == 0) return;
  // The target is given up; the next printout opens it (or starts the command)
  // anew.
  const bool device = printerIsDevice_;
  closePrinter();
  if (error == EAGAIN || error == EBUSY || error == ETIMEDOUT) raise(deviceTimeout);
  if (error == ENOSPC && device) raise(outOfPaper);  // the parallel port's paper-out
  raise(deviceIoError);
}

void FileServices::endPrintout() {
  if (printerProcess_ < 0) return;
  const int closeError = printer_.close();
  int status = 0;
  const int waitError = system_->waitProcess(printerProcess_, status);
  printerProcess_ = -1;
  if (closeError != 0 || waitError != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    raise(deviceIoError);
  }
}

void FileServices::closePrinter() noexcept {
  (void)printer_.close();
  if (printerProcess_ >= 0) {
    int status = 0;
    (void)system_->waitProcess(printerProcess_, status);
    printerProcess_ = -1;
  }
}

// ---- Clock --------------------------------------------------------------------------

std::tm FileServices::clockNow() const {
  std::tm local{};
  if (fixedClock_) {
    local.tm_year = fixedClock_->year - 1900;
    local.tm_mon = fixedClock_->month - 1;
    local.tm_mday = fixedClock_->day;
    local.tm_hour = fixedClock_->hour;
    local.tm_min = fixedClock_->minute;
    local.tm_sec = fixedClock_->second;
    return local;
  }
  const std::timespec now = system_->clockTime();
  const std::time_t seconds = now.tv_sec + (now.tv_nsec >= 500'000'000 ? 1 : 0);
  if (system_->localTime(seconds, local) != 0) ::gmtime_r(&seconds, &local);
  return local;
}

std::string FileServices::dateText() const {
  const std::tm now = clockNow();
  char year[8];
  std::snprintf(year, sizeof year, "%04d", (now.tm_year + 1900) % 10000);
  return twoDigits(now.tm_mon + 1) + "-" + twoDigits(now.tm_mday) + "-" + year;
}

std::string FileServices::timeText() const {
  const std::tm now = clockNow();
  return twoDigits(now.tm_hour) + ":" + twoDigits(now.tm_min) + ":" + twoDigits(now.tm_sec);
}

}  // namespace lumaret
