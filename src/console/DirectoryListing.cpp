/*
 * Reads a directory named by a DOS wildcard pattern and lays its entries out as text in columns.
 * listDirectory cuts the pattern into directory and file part, has DosPaths resolve the directory,
 * reads it through SystemCalls, then filters and sorts the names; listingLines packs such entries
 * into lines. Names are converted to code page 437 before they are matched, and failures leave as
 * ConsoleError.
 */
#include "console/DirectoryListing.h"

#include "base/Cp437.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/ControlFlow.h"

namespace lumaret {
namespace {

// "*" any run of characters, "?" exactly one; folded texts.
bool globMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Only the latest star is remembered. For "A*B" against "AXBYB" the star first takes "X", then
  // on the mismatch at "Y" is widened to "XBY", and the last "B" matches.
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
      // On a mismatch the star takes one more character and the pattern after it starts again.
      p = starPattern + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match nothing at all, so the extension "*" also accepts a name without an
  // extension.
  return p == pattern.size();
}

std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
  // "A.B.C" gives "A.B" and "C". Both views point into the caller's text, which must outlive them.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace

std::string listingCell(const ListedFile& entry) {
  constexpr std::size_t cellWidth = 18;
  const auto [name, extension] = splitExtension(entry.name);
  std::string cell = padded(name, 8) + "." + padded(extension, 3) +
                     (entry.isDirectory ? "<DIR> " : "      ");
  // Rounds up to whole cells: 8 + 1 + 3 + 6 is exactly 18, while a four-letter extension makes 19
  // and so 36.
  const std::size_t width = (cell.size() + cellWidth - 1) / cellWidth * cellWidth;
  return padded(cell, width);
}

std::vector<std::string> listingLines(const std::vector<ListedFile>& entries) {
  constexpr std::size_t lineWidth = 80;
  std::vector<std::string> lines;
  std::string line;
  for (const ListedFile& entry : entries) {
    const std::string cell = listingCell(entry);
    // Four plain cells fill 72 columns and a fifth would need 90. The test for an empty line keeps
    // a cell wider than 80 from pushing a blank line first.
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
  // The folded copies need names of their own because the split views below point into them.
  const std::string foldedPattern = folded(pattern);
  const std::string foldedName = folded(name);
  const auto [patternName, patternExtension] = splitExtension(foldedPattern);
  const auto [fileName, fileExtension] = splitExtension(foldedName);
  return globMatch(patternName, fileName) && globMatch(patternExtension, fileExtension);
}

bool isListedName(std::string_view systemName) {
  return !systemName.empty() && systemName.front() != '.';
}

DirectoryListing listDirectory(SystemCalls& system, const DosPaths& paths, std::string_view pattern,
                               EmptyListing empty) {
  std::string path(pattern);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::size_t split = path.rfind('/');
  // With no slash, "A:*.DAT" is cut after the colon, into "A:" and "*.DAT".
  if (split == std::string::npos && path.size() >= 2 && path[1] == ':') split = 1;
  // The separator stays with the directory, since DosPaths::split reads "C:/" as the drive's root
  // but "C:" as its current directory.
  const std::string directoryPart = split == std::string::npos ? "" : path.substr(0, split + 1);
  std::string filePattern = split == std::string::npos ? path : path.substr(split + 1);
  if (filePattern.empty()) filePattern = "*.*";
  if (filePattern.find('\0') != std::string::npos) throw ConsoleError(ErrorNumber::badFileName);

  const DosPaths::Parts parts = paths.split(directoryPart);
  if (parts.unmappedDrive) throw ConsoleError(ErrorNumber::pathNotFound);
  const DosPaths::Resolution found = paths.resolve(parts);
  if (found.state != DosPaths::Resolution::State::found || found.kind != FileKind::directory) {
    throw ConsoleError(ErrorNumber::pathNotFound);
  }
  const std::string directory = found.path.empty() ? "." : found.path;

  std::vector<DirectoryEntry> entries;
  const int error = system.readDirectory(directory, entries);
  if (error == ENOENT || error == ENOTDIR) throw ConsoleError(ErrorNumber::pathNotFound);
  if (error != 0) throw ConsoleError(ErrorNumber::pathFileAccessError);

  DirectoryListing listing;
  for (const DirectoryEntry& entry : entries) {
    // Tested on the system's own spelling, before the conversion.
    if (!isListedName(entry.name)) continue;  // hidden, and our own temporary files
    std::string name = cp437Lenient(entry.name);
    if (matchesWildcard(filePattern, name)) listing.entries.push_back({std::move(name), entry.isDirectory});
  }
  if (listing.entries.empty() && empty == EmptyListing::error) throw ConsoleError(ErrorNumber::fileNotFound);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const ListedFile& a, const ListedFile& b) {
              // Names equal apart from case are ordered by their bytes, so the result does not
              // depend on the order of reading.
              const std::string foldedA = folded(a.name);
              const std::string foldedB = folded(b.name);
              return foldedA != foldedB ? foldedA < foldedB : a.name < b.name;
            });
  if (system.freeSpace(directory, listing.freeBytes) != 0) throw ConsoleError(ErrorNumber::deviceIoError);
  // This is the working directory, not the one listed; the pattern's drive only decides which
  // matching drive letter is preferred.
  listing.currentDirectory = paths.displayDirectory(parts.drive);
  return listing;
}

}  // namespace lumaret
