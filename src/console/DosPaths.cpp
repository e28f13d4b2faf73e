#include "console/DosPaths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Cp437.h"

namespace lumaret {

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

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isInside(const std::string& path, const std::string& directory) {
  if (directory == "/") return !path.empty() && path.front() == '/';
  return path == directory ||
         (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
          path[directory.size()] == '/');
}

DosPaths::DosPaths(SystemCalls& system, const std::map<char, std::filesystem::path>& drives,
                   const std::string& startDirectory, bool unchangingDirectories)
    : system_(system), unchangingDirectories_(unchangingDirectories) {
  for (const auto& [letter, directory] : drives) {
    const std::string path = directory.string();
    drives_[static_cast<char>(foldCase(static_cast<std::uint8_t>(letter)))] =
        path.empty() || path.front() == '/' ? path : joinPath(startDirectory, path);
  }
}

std::string DosPaths::driveRootHolding(const std::string& path) const {
  std::string best;
  for (const auto& [letter, directory] : drives_) {
    std::string root;
    if (system_.canonicalPath(directory, root) != 0 || !isInside(path, root)) continue;
    if (root.size() > best.size()) best = root;
  }
  return best;
}

DosPaths::Parts DosPaths::split(std::string_view dosPath) const {
  std::string path(dosPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  Parts parts;
  std::string_view rest = path;
  // The working directory matters only on a mapped drive.
  std::string current;
  const bool haveCurrent = !drives_.empty() && system_.currentDirectory(current) == 0;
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
    std::string root;
    if (system_.canonicalPath(mapped->second, root) == 0) {
      parts.base = root;
      parts.floor = root;
      // Without a leading separator the path goes on from the drive's current
      // directory: the working directory when it lies on that drive.
      if ((rest.empty() || rest.front() != '/') && haveCurrent && isInside(current, root)) {
        parts.base = current;
      }
    }
  } else if (!rest.empty() && rest.front() == '/') {
    parts.base = "/";
  } else if (haveCurrent) {
    // A relative path on the drive that holds the working directory.
    parts.floor = driveRootHolding(current);
    if (!parts.floor.empty()) parts.base = current;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = std::min(rest.find('/', start), rest.size());
    if (end > start) parts.components.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

namespace {

// File times come from the kernel's coarse clock: a directory changed again
// within the same tick keeps its time. A listing is kept only when the
// directory's time is this much older than the moment it was read.
constexpr std::time_t settledSeconds = 2;

bool sameTime(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The entries by their folded names, each standing for the first in byte
// order of the names that fold to it.
std::unordered_map<std::string, std::string> byFoldedName(std::vector<DirectoryEntry>& entries) {
  std::unordered_map<std::string, std::string> names;
  names.reserve(entries.size());
  for (DirectoryEntry& entry : entries) {
    auto [at, added] = names.try_emplace(folded(cp437Lenient(entry.name)), entry.name);
    if (!added && entry.name < at->second) at->second = std::move(entry.name);
  }
  return names;
}

std::string lookUp(const std::unordered_map<std::string, std::string>& names, const std::string& name) {
  const auto found = names.find(folded(name));
  return found == names.end() ? std::string() : found->second;
}

}  // namespace

namespace {

// Reading a directory's names and keeping them costs about one look-up of a
// name for every eight entries, and an entry takes about 32 bytes of the
// directory's size.
constexpr std::uint64_t directoryBytesPerLookUp = 32 * 8;

// The positions of the letters of `name` that have another case, when every
// byte of it is a printable ASCII character other than "?": then exactly the
// names that differ from it in the case of those letters fold to it (the
// listing takes a name it cannot show for "?", and no other byte folds to an
// ASCII letter).
std::optional<std::vector<std::size_t>> caseLetters(const std::string& name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 32 || c > 126 || c == '?') return std::nullopt;
    if (std::isalpha(c)) letters.push_back(i);
  }
  return letters;
}

}  // namespace

std::optional<std::string> DosPaths::matchBySpelling(const std::string& directory, const std::string& name,
                                                     const FileStatus& status) const {
  const std::optional<std::vector<std::size_t>> letters = caseLetters(name);
  constexpr std::size_t maxLetters = 20;
  if (!letters || letters->size() > maxLetters) return std::nullopt;
  const std::uint64_t spellings = std::uint64_t{1} << letters->size();
  if (spelledDirectory_ != directory) {
    spelledDirectory_ = directory;
    spellingsLookedUp_ = 0;
  }
  if (spellingsLookedUp_ + spellings > status.size / directoryBytesPerLookUp) return std::nullopt;
  spellingsLookedUp_ += spellings;
  // Every spelling, the name as given among them; of those that are there
  // (links that lead nowhere included, as the listing holds them), the
  // first in byte order.
  std::string best;
  std::string spelling = name;
  for (std::uint64_t mask = 0; mask < spellings; ++mask) {
    for (std::size_t bit = 0; bit < letters->size(); ++bit) {
      const auto c = static_cast<unsigned char>(name[(*letters)[bit]]);
      const bool flip = ((mask >> bit) & 1) != 0;
      spelling[(*letters)[bit]] =
          static_cast<char>(flip ? (std::isupper(c) ? std::tolower(c) : std::toupper(c)) : c);
    }
    FileStatus found;
    if (system_.linkStatus(joinPath(directory, spelling), found) == 0 && (best.empty() || spelling < best)) {
      best = spelling;
    }
  }
  return best;
}

bool DosPaths::namesKept(const std::string& directory) const {
  return unchangingDirectories_ && listing_ && listing_->directory == (directory.empty() ? "." : directory);
}

std::string DosPaths::matchEntry(const std::string& directory, const std::string& name) const {
  const std::string path = directory.empty() ? "." : directory;
  if (namesKept(directory)) return lookUp(listing_->names, name);
  FileStatus status;
  const bool known = system_.fileStatus(path, status) == 0;
  const bool cached = known && listing_ && listing_->directory == path &&
                      listing_->device == status.device && listing_->inode == status.inode &&
                      sameTime(listing_->modified, status.modified);
  if (!cached) {
    if (known) {
      if (std::optional<std::string> match = matchBySpelling(path, name, status)) return *match;
    }
    listing_.reset();
    std::vector<DirectoryEntry> entries;
    if (system_.readDirectory(path, entries) != 0) return "";
    Listing listing{path, status.device, status.inode, status.modified, byFoldedName(entries)};
    const bool settled = unchangingDirectories_ ||
                         status.modified.tv_sec + settledSeconds < system_.clockTime().tv_sec;
    if (!known || !settled) return lookUp(listing.names, name);
    listing_ = std::move(listing);
  }
  return lookUp(listing_->names, name);
}

DosPaths::Resolution DosPaths::resolve(const Parts& parts) const { return resolveParts(parts, false); }

DosPaths::Resolution DosPaths::resolveParts(const Parts& parts, bool keptNames) const {
  Resolution result;
  result.path = parts.base;
  if (!parts.base.empty()) {
    FileStatus status;
    if (system_.fileStatus(parts.base, status) != 0 || status.kind != FileKind::directory) {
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
    if (!parts.floor.empty() && (component == "." || component == "..")) {
      // By the names, as DOS does, and never above the drive's root.
      if (component == ".." && result.path != parts.floor && isInside(result.path, parts.floor)) {
        result.path = parentOf(result.path);
      }
      if (!isInside(result.path, parts.floor)) result.path = parts.floor;
      result.kind = FileKind::directory;
      directory = true;
      continue;
    }
    std::string candidate = joinPath(result.path, name);
    if (last && keptNames && component != "." && component != ".." && namesKept(result.path) &&
        lookUp(listing_->names, component).empty()) {
      result.state = Resolution::State::lastMissing;
      result.path = candidate;
      continue;
    }
    FileStatus status;
    if (component != "." && component != ".." && system_.fileStatus(candidate, status) != 0) {
      const std::string match = matchEntry(result.path, component);
      if (match.empty() || system_.fileStatus(joinPath(result.path, match), status) != 0) {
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

bool DosPaths::exists(std::string_view dosPath) const {
  if (dosPath.empty() || dosPath.find_first_of(std::string_view("\0*?", 3)) != std::string_view::npos) return false;
  const Parts parts = split(dosPath);
  return !parts.unmappedDrive && resolveParts(parts, true).state == Resolution::State::found;
}

std::string DosPaths::displayDirectory(std::optional<char> drive) const {
  std::string current;
  if (system_.currentDirectory(current) != 0) throw ConsoleError(ErrorNumber::deviceIoError);
  // The pattern's own drive first, then the drive with the deepest directory
  // holding the working directory.
  std::optional<char> shownDrive;
  std::string shownRoot;
  for (const auto& [letter, directory] : drives_) {
    std::string root;
    if (system_.canonicalPath(directory, root) != 0 || !isInside(current, root)) continue;
    const bool better = !shownDrive || (drive == letter && shownDrive != drive) ||
                        (shownDrive != drive && root.size() > shownRoot.size());
    if (better) {
      shownDrive = letter;
      shownRoot = root;
    }
  }
  if (!shownDrive) return cp437Lenient(current);
  std::string relative = current.substr(shownRoot == "/" ? 1 : shownRoot.size());
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return std::string(1, *shownDrive) + ":\\" + cp437Lenient(relative);
}

void DosPaths::changeDirectory(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    throw ConsoleError(ErrorNumber::pathNotFound);
  }
  const Parts parts = split(path);
  if (parts.unmappedDrive) throw ConsoleError(ErrorNumber::pathNotFound);
  const Resolution found = resolve(parts);
  if (found.state != Resolution::State::found) throw ConsoleError(ErrorNumber::pathNotFound);
  if (found.kind != FileKind::directory) throw ConsoleError(ErrorNumber::pathFileAccessError);
  const int error = system_.changeDirectory(found.path.empty() ? "." : found.path);
  if (error == ENOENT) throw ConsoleError(ErrorNumber::pathNotFound);
  if (error != 0) throw ConsoleError(ErrorNumber::pathFileAccessError);
}

}  // namespace lumaret
