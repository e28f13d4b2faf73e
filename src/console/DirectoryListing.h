#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/DosPaths.h"
#include "console/SystemCalls.h"

namespace lumaret {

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

// Whether the listing shows a directory entry of this name (as the system
// holds it): hidden names, those starting with ".", are left out.
bool isListedName(std::string_view systemName);

// What a listing with no matching entry is: error 53, or a listing of its
// directory line and free space only (the save's list before the first file).
enum class EmptyListing { error, shown };

// The entries of the pattern's directory that match its last part ("*.dat").
// No match 53 (unless `empty` is shown), missing directory 76, an unreadable
// directory 75.
DirectoryListing listDirectory(SystemCalls& system, const DosPaths& paths, std::string_view pattern,
                               EmptyListing empty = EmptyListing::error);

}  // namespace lumaret
