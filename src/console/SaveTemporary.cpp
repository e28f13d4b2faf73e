#include "console/SaveTemporary.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <vector>

#include "console/DosPaths.h"

namespace lumaret {
namespace {

constexpr std::string_view temporaryPrefix = ".lumaret-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr int maxCreationAttempts = 100;

// Numbers the temporary files of this run, across every saver in it.
std::atomic<unsigned> temporarySequence{0};

// The process id in a temporary file's name, 0 when it holds none.
int temporaryOwner(std::string_view name) {
  name.remove_prefix(temporaryPrefix.size());
  int pid = 0;
  for (const char c : name.substr(0, name.find('-'))) {
    if (c < '0' || c > '9' || pid > 99'999'999) return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

bool isSaveTemporaryName(const std::string& name) {
  return name.size() > temporaryPrefix.size() + temporarySuffix.size() && name.starts_with(temporaryPrefix) &&
         name.ends_with(temporarySuffix);
}

int createSaveTemporary(SystemCalls& system, const std::string& directory, unsigned mode, std::string& path,
                        int& fd) {
  const std::string stem =
      joinPath(directory, std::string(temporaryPrefix)) + std::to_string(system.processId()) + "-";
  int error = EEXIST;
  for (int attempt = 0; attempt < maxCreationAttempts && error == EEXIST; ++attempt) {
    path = stem + std::to_string(++temporarySequence) + std::string(temporarySuffix);
    error = system.openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode, fd);
  }
  // Marks the save as in progress for removeStaleSaveTemporaries.
  if (error == 0) (void)system.lockFile(fd);
  return error;
}

void removeStaleSaveTemporaries(SystemCalls& system, const std::string& directory) noexcept {
  std::vector<DirectoryEntry> entries;
  if (system.readDirectory(directory, entries) != 0) return;
  for (const DirectoryEntry& entry : entries) {
    if (!isSaveTemporaryName(entry.name)) continue;
    // A run that is alive may be between the creation of its file and its
    // lock: its files stay. (A killed run's number taken by another process
    // keeps its file until that one ends.)
    if (system.processAlive(temporaryOwner(entry.name))) continue;
    const std::string path = joinPath(directory, entry.name);
    FileStatus named;
    if (system.linkStatus(path, named) != 0 || named.kind != FileKind::regular) continue;
    int fd = -1;
    if (system.openFile(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0, fd) != 0) continue;
    FileHandle handle(system, fd);
    // A save in progress holds the lock on its temporary file; the lock of a
    // run that was killed went with it.
    FileStatus opened;
    if (system.lockFile(fd) == 0 && system.fileStatusOf(fd, opened) == 0 && opened.device == named.device &&
        opened.inode == named.inode) {
      (void)system.removeFile(path);
    }
  }
}

}  // namespace lumaret
