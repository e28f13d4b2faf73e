/*
 * Sends output to a temporary file beside the target that replaces it in one rename. The
 * constructor settles the real path and opens the temporary file, write adds bytes in call order,
 * and commit must come last, since destruction without it discards everything. For "-" no file is
 * opened and commit does nothing.
 */
#include "console/OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Messages.h"
#include "console/DosPaths.h"
#include "console/SaveTemporary.h"

namespace lumaret {

void OutputFile::fail(const std::string& reason) const {
  throw OutputFileError(substitute(tr("%s not written: %s"), {target_, reason}));
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
  if (toStandardOutput()) return;
  std::string path = target;
  if (path.empty()) fail(tr("no file name"));
  if (path.front() != '/') {
    std::string current;
    if (system_.currentDirectory(current) != 0) fail(std::strerror(errno));
    path = joinPath(current, path);
  }
  FileStatus named;
  bool existing = false;
  FileStatus status;
  // linkStatus looks at the name itself, so a dangling link enters this branch and fails in
  // canonicalPath instead of passing for a new file.
  if (system_.linkStatus(path, named) == 0) {
    // A name or link that leads to anything but a regular file is refused,
    // as the .dat save refuses it, and left as it is.
    std::string real;
    if (system_.canonicalPath(path, real) != 0 || system_.fileStatus(real, status) != 0 ||
        status.kind != FileKind::regular) {
      fail(tr("not a regular file"));
    }
    // Rename needs no write permission on the old file, so its bits are tested here: 0444 & 0222
    // is 0, refused.
    if ((status.mode & 0222) == 0) fail(tr("the file is write-protected"));
    path = real;
    existing = true;
  }
  final_ = path;
  const std::string directory = parentOf(path).empty() ? "." : parentOf(path);
  removeStaleSaveTemporaries(system_, directory);
  int fd = -1;
  // 0600 keeps a replacement's contents private until the old mode is copied.
  if (const int error = createSaveTemporary(system_, directory, existing ? 0600 : 0666, temporary_, fd);
      error != 0) {
    temporary_.clear();
    fail(std::strerror(error));
  }
  handle_ = FileHandle(system_, fd);
  if (existing) {
    // Owner before mode, because changing the owner can clear the set-id bits.
    if (system_.changeOwner(fd, status.owner, status.group) != 0) {
      (void)system_.changeOwner(fd, static_cast<unsigned>(-1), status.group);
    }
    (void)system_.changeMode(fd, status.mode & 07777);
  }
}

OutputFile::~OutputFile() {
  (void)handle_.close();
  if (!temporary_.empty()) (void)system_.removeFile(temporary_);
}

void OutputFile::write(std::string_view bytes) {
  const int fd = handle_.isOpen() ? handle_.fd() : standardOutputFd;
  if (const int error = writeAll(system_, fd, bytes.data(), bytes.size()); error != 0) fail(std::strerror(error));
}

void OutputFile::commit() {
  if (temporary_.empty()) return;
  // Synced before the rename, so a crash cannot leave the name on unwritten data.
  if (const int error = system_.syncFile(handle_.fd()); error != 0) fail(std::strerror(error));
  if (const int error = handle_.close(); error != 0) fail(std::strerror(error));
  if (const int error = system_.renameFile(temporary_, final_); error != 0) fail(std::strerror(error));
  temporary_.clear();
}

}  // namespace lumaret
