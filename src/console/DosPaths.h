#pragma once

#include <cstdint>
#include <filesystem>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/SystemCalls.h"

namespace lumaret {

// The upper case of a code page 437 byte as DOS compared names: a–z and the
// accented letters that have a capital in the code page.
std::uint8_t foldCase(std::uint8_t c);
// A code page 437 text with every byte folded by foldCase.
std::string folded(std::string_view text);

// `directory` + "/" + `name` ("" for the current directory gives the name).
std::string joinPath(const std::string& directory, const std::string& name);
// The directory part of a path ("" for a bare name, "/" for the root).
std::string parentOf(const std::string& path);
// Whether `path` is `directory` or lies below it (absolute paths).
bool isInside(const std::string& path, const std::string& directory);

// The DOS path rules: "\" or "/" between directories, an optional drive letter
// that stands for a mapped directory, and names matched without regard to case
// where the exact name does not exist. Paths arrive as code page 437 texts and
// leave as paths the system knows (UTF-8).
class DosPaths {
 public:
  // A DOS path taken apart: where it starts and the names below that.
  struct Parts {
    std::optional<char> drive;
    bool unmappedDrive = false;
    std::string base;  // "" for the current directory
    std::vector<std::string> components;  // code page 437
    // The root of the mapped drive the path lies on (its real path), which
    // ".." does not leave; "" for a path outside every drive.
    std::string floor;
  };

  // A path as the system knows it, each part matched without regard to case
  // where the exact name does not exist.
  struct Resolution {
    enum class State { found, lastMissing, directoryMissing };
    State state = State::found;
    std::string path;  // "" for the current directory
    FileKind kind = FileKind::other;  // of the path, when found
  };

  // Relative drive directories are taken from `startDirectory`.
  // `unchangingDirectories`: see DriveSettings::unchanging (console/ConsoleSettings.h).
  DosPaths(SystemCalls& system, const std::map<char, std::filesystem::path>& drives,
           const std::string& startDirectory, bool unchangingDirectories = false);

  // On a mapped drive, given by its letter or because the working directory
  // lies on it, "." and ".." are taken as DOS takes them, by the names alone,
  // and ".." at the drive's root stays there.
  Parts split(std::string_view dosPath) const;
  Resolution resolve(const Parts& parts) const;
  // Whether `dosPath` names something that is there, a file or not; a name
  // with a wildcard or a NUL, or on an unmapped drive, names nothing. With
  // unchanging directories, a name that the kept names of its directory
  // lack is missing without asking the system: a batch command looks for
  // the companion file of each of its tests with one look-up.
  bool exists(std::string_view dosPath) const;
  // Drops the names kept of a directory; the console's own saves call it
  // when they put a file in place.
  void forgetNames() const noexcept { listing_.reset(); }
  // Whether the directories are taken to stay as they are for the run
  // (DriveSettings::unchanging).
  bool unchanging() const { return unchangingDirectories_; }
  // The entry of `directory` whose name equals `name` without regard to case
  // (the first in byte order when several do); "" when none.
  std::string matchEntry(const std::string& directory, const std::string& name) const;
  // The current directory as the listing shows it: in DOS form on the
  // pattern's drive or the drive holding it, else as the system names it.
  std::string displayDirectory(std::optional<char> drive) const;

  // An empty path or a missing directory 76; refused by the system 75.
  void changeDirectory(std::string_view path);

 private:
  // resolve(); `keptNames`: the last part looked up in the kept names of its
  // directory first, when they are kept for good.
  Resolution resolveParts(const Parts& parts, bool keptNames) const;
  // matchEntry by looking up the spellings that differ from `name` in the
  // case of letters only, where that is cheaper than reading `directory`
  // (whose status is `status`); nothing where it is not.
  std::optional<std::string> matchBySpelling(const std::string& directory, const std::string& name,
                                             const FileStatus& status) const;
  // Whether the names of `directory` ("" for the working one) are kept for
  // the rest of the run: the directories stay as they are and it was read last.
  bool namesKept(const std::string& directory) const;
  // The real path of the deepest mapped drive holding `path`, or "".
  std::string driveRootHolding(const std::string& path) const;

  SystemCalls& system_;
  std::map<char, std::string> drives_;  // upper-case letter → absolute directory

  // The names of the directory matchEntry read last, kept while the
  // directory's identity and modification time stay the same, so that a batch
  // command looking for many files that are not there (each costs a reading
  // of the directory) does not read a large directory once for each.
  struct Listing {
    std::string directory;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::timespec modified{};
    std::unordered_map<std::string, std::string> names;  // folded → as held
  };
  mutable std::optional<Listing> listing_;
  // The spellings looked up in one directory so far: once they have cost
  // what reading it would, it is read (and its names kept where they may be).
  mutable std::string spelledDirectory_;
  mutable std::uint64_t spellingsLookedUp_ = 0;
  bool unchangingDirectories_ = false;
};

}  // namespace lumaret
