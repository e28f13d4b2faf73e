/*
 * Carries out the console's file, process and clock requests with POSIX calls and hands failures
 * back as errno values instead of leaving them in errno. Opens, reads, writes, syncs and locks go
 * through one retry loop, and the waits poll a wake descriptor too, so an ending signal breaks off
 * either. startShell creates a child that leads its own process group, waitProcessFor reaps that
 * child, and endProcessGroup builds on it to end the whole group. FileHandle owns one descriptor
 * and closes it through the SystemCalls it was given, and writeAll repeats single writes until all
 * bytes are out.
 */
#include "console/SystemCalls.h"

#include "console/EndSignals.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdlib>

// The program's own environment, passed on unchanged to the shell that startShell spawns.
extern char** environ;

namespace lumaret {

namespace {

// Shared by the stat, fstat and lstat wrappers. A FIFO, socket or block device matches no branch
// and keeps the default kind, other.
FileStatus statusFrom(const struct stat& info) {
  FileStatus status;
  if (S_ISREG(info.st_mode)) {
    status.kind = FileKind::regular;
  } else if (S_ISDIR(info.st_mode)) {
    status.kind = FileKind::directory;
  } else if (S_ISCHR(info.st_mode)) {
    status.kind = FileKind::characterDevice;
  } else if (S_ISLNK(info.st_mode)) {
    // Reached only with data from lstat, since stat and fstat report what a link leads to.
    status.kind = FileKind::symbolicLink;
  }
  // Drops the file type bits and keeps the permissions with set-user-ID, set-group-ID and sticky:
  // 0100644 becomes 0644.
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  status.device = info.st_dev;
  status.size = static_cast<std::uint64_t>(info.st_size);
  status.modified = info.st_mtim;
  status.inode = info.st_ino;
  return status;
}

// Restarts a call interrupted by a signal; 0 or the errno. An ending signal
// (Ctrl-C, SIGTERM …) is not swallowed: the call returns EINTR, so that the
// program gets back to its key wait and ends there.
template <typename Call>
int retrying(Call call) {
  // The call must return a negative value and set errno on failure, as system calls do. A handled
  // signal such as a window resize leads to another round, and any other error ends the loop at
  // once.
  for (;;) {
    if (call() >= 0) return 0;
    if (errno != EINTR || pendingEndSignal() != 0) return errno;
  }
}

}  // namespace

int PosixSystemCalls::openFile(const std::string& path, int flags, unsigned mode, int& fd) {
  int opened = -1;
  // The lambda both stores the result and returns it, so retrying can test it while the descriptor
  // survives for the caller. fd is left alone on failure.
  const int error = retrying([&] { return opened = ::open(path.c_str(), flags, mode); });
  if (error == 0) fd = opened;
  return error;
}

int PosixSystemCalls::readFile(int fd, char* buffer, std::size_t size, std::size_t& count) {
  ssize_t got = 0;
  const int error = retrying([&] { return got = ::read(fd, buffer, size); });
  // got cannot be negative here, so the conversion to an unsigned count is exact.
  if (error == 0) count = static_cast<std::size_t>(got);
  return error;
}

int PosixSystemCalls::writeFile(int fd, const char* data, std::size_t size, std::size_t& written) {
  ssize_t put = 0;
  const int error = retrying([&] { return put = ::write(fd, data, size); });
  if (error == 0) written = static_cast<std::size_t>(put);
  return error;
}

int PosixSystemCalls::closeFile(int fd) {
  // close(2) must not be retried on EINTR: the descriptor is gone either way.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  // Other failures, such as EIO from data written late, are reported, but the descriptor must not
  // be used again after them either.
  return errno;
}

int PosixSystemCalls::syncFile(int fd) {
  return retrying([&] { return ::fsync(fd); });
}

int PosixSystemCalls::fileStatus(const std::string& path, FileStatus& status) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  status = statusFrom(info);
  return 0;
}

int PosixSystemCalls::fileStatusOf(int fd, FileStatus& status) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  status = statusFrom(info);
  return 0;
}

int PosixSystemCalls::linkStatus(const std::string& path, FileStatus& status) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno;
  status = statusFrom(info);
  return 0;
}

// By the rules of fchown, an owner or group of -1 converted to unsigned leaves that one as it is.
// A change of owner may clear the set-ID bits, so a mode that has them is to be set afterwards.
int PosixSystemCalls::changeOwner(int fd, unsigned owner, unsigned group) {
  return ::fchown(fd, owner, group) == 0 ? 0 : errno;
}

int PosixSystemCalls::changeMode(int fd, unsigned mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int PosixSystemCalls::lockFile(int fd) {
  // With LOCK_NB a held lock gives EWOULDBLOCK, which is not EINTR and so is returned at once
  // instead of being retried.
  return retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
}

int PosixSystemCalls::lockFileWaiting(int fd, bool shared) {
  return retrying([&] { return ::flock(fd, shared ? LOCK_SH : LOCK_EX); });
}

int PosixSystemCalls::unlockFile(int fd) {
  return retrying([&] { return ::flock(fd, LOCK_UN); });
}

int PosixSystemCalls::checkAccess(const std::string& path, int mode) {
  // access tests with the real user and group IDs, not the effective ones.
  return ::access(path.c_str(), mode) == 0 ? 0 : errno;
}

int PosixSystemCalls::renameFile(const std::string& from, const std::string& to) {
  // An existing file at the target is replaced in one step. Across file systems this fails with
  // EXDEV and nothing is copied.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixSystemCalls::removeFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int PosixSystemCalls::canonicalPath(const std::string& path, std::string& canonical) {
  // Given a null buffer, realpath allocates one of the right size, which must be freed after the
  // copy.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  canonical = resolved;
  std::free(resolved);
  return 0;
}

int PosixSystemCalls::changeDirectory(const std::string& path) {
  return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

int PosixSystemCalls::currentDirectory(std::string& path) {
  // A null buffer with size 0 makes getcwd allocate as much as the path needs, so no length limit
  // is set here.
  char* current = ::getcwd(nullptr, 0);
  if (current == nullptr) return errno;
  path = current;
  std::free(current);
  return 0;
}

int PosixSystemCalls::readDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return errno;
  // Collected apart from the caller's vector, so a failure halfway leaves entries as it was.
  std::vector<DirectoryEntry> found;
  for (;;) {
    // readdir returns null both at the end and on an error. Only errno tells them apart, and calls
    // made for the previous entry may have set it.
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems give no type, and a link's own type says nothing of its target. fstatat
    // with flags 0 follows the link, so a link to a directory counts as a directory and a dangling
    // one does not.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat info {};
      isDirectory = ::fstatat(::dirfd(directory), entry->d_name, &info, 0) == 0 &&
                    S_ISDIR(info.st_mode);
    }
    found.push_back({name, isDirectory});
  }
  // Saved before closedir, which may change errno.
  const int error = errno;
  ::closedir(directory);
  if (error != 0) return error;
  entries = std::move(found);
  return 0;
}

#ifdef __EMSCRIPTEN__
// The web page's files live in the browser's storage, whose room the page
// asks the browser for (navigator.storage.estimate); -1 while it is not known.
EM_JS(double, browserStorageFreeBytes, (), {
  return Module.lumaretFreeBytes === undefined ? -1 : Module.lumaretFreeBytes;
});
#endif

int PosixSystemCalls::freeSpace(const std::string& path, std::uint64_t& bytes) {
#ifdef __EMSCRIPTEN__
  const double browserFree = browserStorageFreeBytes();
  // A negative value means the page has not learnt its room yet; statvfs then answers instead.
  if (browserFree >= 0) {
    bytes = static_cast<std::uint64_t>(browserFree);
    return 0;
  }
#endif
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return errno;
  // Widened before multiplying, because the product can pass 32 bits: 2,000,000 free blocks of
  // 4096 bytes are 8,192,000,000 bytes.
  bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  return 0;
}

int PosixSystemCalls::startShell(const std::string& command, const std::string& directory,
                                 int outputFd, int& fd, int& pid) {
  int ends[2];
  // Both ends are close-on-exec from the moment they exist, so a child started meanwhile by other
  // code cannot inherit them.
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = posix_spawn_file_actions_init(&actions);
  if (error != 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return error;
  }
  error = posix_spawnattr_init(&attributes);
  // dup2 clears close-on-exec on the child's standard input; the writing end
  // stays close-on-exec and so is gone in the child.
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  if (error == 0 && outputFd >= 0) {
    error = posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  } else if (error == 0) {
    error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  // The file actions run in the order they were added, so standard error copies the standard
  // output already redirected above.
  if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  if (error == 0 && !directory.empty()) {
    error = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  // The command is the user's, not the program's: default dispositions
  // (SIGPIPE, SIGXFSZ and the ending signals included), nothing blocked, and
  // a process group of its own, so that all of it can be ended together.
  sigset_t everySignal;
  sigset_t noSignal;
  sigfillset(&everySignal);
  // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
  // be reset.
  sigdelset(&everySignal, SIGKILL);
  sigdelset(&everySignal, SIGSTOP);
  sigemptyset(&noSignal);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &everySignal);
  if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &noSignal);
  // Group 0 means a new group whose number is the child's own pid, which is why endProcessGroup
  // can signal -pid.
  if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
  if (error == 0) {
    error = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  pid_t child = 0;
  if (error == 0) {
    char shellName[] = "sh";
    char option[] = "-c";
    // posix_spawn wants writable argument strings, hence the copy and the local arrays.
    std::string text = command;
    char* arguments[] = {shellName, option, text.data(), nullptr};
    error = posix_spawn(&child, "/bin/sh", &actions, &attributes, arguments, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  // Non-blocking is set on the parent's end only: a write to a full pipe then gives EAGAIN, and
  // waitWritable can do the waiting.
  if (error == 0 && ::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) error = errno;
  if (error != 0) {
    ::close(ends[1]);
    return error;
  }
  pid = child;
  fd = ends[1];
  return 0;
}

int PosixSystemCalls::waitProcessFor(int pid, int timeoutMs, int& status) {
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps the time limit right when the wall clock is set.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
#ifdef SYS_pidfd_open
  // A descriptor that becomes readable when the process ends: one poll, no
  // polling loop.
  const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  const int processFd = -1;
#endif
  for (;;) {
    int waited = 0;
    // Asked before the deadline is tested, so a timeout of 0 still notices a process that has
    // ended. Success reaps the process, after which its pid may be reused.
    const pid_t ended = ::waitpid(pid, &waited, WNOHANG);
    if (ended == pid) {
      if (processFd >= 0) ::close(processFd);
      status = waited;
      return 0;
    }
    const int error = ended < 0 ? errno : 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if ((error != 0 && error != EINTR) || left.count() <= 0 || pendingEndSignal() != 0) {
      if (processFd >= 0) ::close(processFd);
      if (error != 0 && error != EINTR) return error;
      return pendingEndSignal() != 0 ? EINTR : ETIMEDOUT;
    }
    // Without a process descriptor, look again every 20 ms.
    pollfd watched[2] = {{processFd, POLLIN, 0}, {endSignalWakeFd(), POLLIN, 0}};
    const int count = endSignalWakeFd() >= 0 ? 2 : 1;
    // A timeout of 200 ms takes one poll with a process descriptor, or about ten of 20 ms without.
    // poll ignores the entry whose descriptor is -1.
    const int wait = processFd >= 0 ? static_cast<int>(left.count())
                                    : std::min(20, static_cast<int>(left.count()));
    ::poll(watched, count, wait);
  }
}

void PosixSystemCalls::endProcessGroup(int pid) {
  ::kill(-pid, SIGTERM);
  int status = 0;
  // The leader gets up to 200 ms to end by itself; a pending ending signal cuts this short.
  const int error = waitProcessFor(pid, 200, status);
  // Whatever of the group is left, the leader's children included.
  ::kill(-pid, SIGKILL);
  // The leader was not reaped above. After SIGKILL this blocking wait is brief, and it leaves no
  // zombie.
  if (error != 0) (void)::waitpid(pid, &status, 0);
}

int PosixSystemCalls::waitWritable(int fd, int timeoutMs) {
  pollfd watched[2] = {{fd, POLLOUT, 0}, {endSignalWakeFd(), POLLIN, 0}};
  const int ready = ::poll(watched, endSignalWakeFd() >= 0 ? 2 : 1, timeoutMs);
  if (pendingEndSignal() != 0) return EINTR;
  if (ready < 0) return errno == EINTR ? 0 : errno;
  // With fd -1 poll had nothing to watch for writing, so the elapsed time is the expected result
  // and not a timeout.
  if (ready == 0) return fd < 0 ? 0 : ETIMEDOUT;
  return 0;
}

bool PosixSystemCalls::isTerminal(int fd) { return ::isatty(fd) == 1; }

int PosixSystemCalls::processId() { return static_cast<int>(::getpid()); }

// Signal 0 delivers nothing and only checks. EPERM means the process exists but belongs to someone
// else; 0 and negative numbers are refused because kill takes them as groups.
bool PosixSystemCalls::processAlive(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

std::timespec PosixSystemCalls::clockTime() {
  std::timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

int PosixSystemCalls::localTime(std::time_t time, std::tm& local) {
  return ::localtime_r(&time, &local) != nullptr ? 0 : errno;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    (void)close();
    system_ = other.system_;
    // Releasing the source leaves it at -1, so exactly one handle closes the descriptor.
    fd_ = other.release();
  }
  return *this;
}

int FileHandle::close() noexcept {
  if (fd_ < 0 || system_ == nullptr) return 0;
  // Given up before the call, so a failed close is not repeated by the destructor.
  const int fd = release();
  return system_->closeFile(fd);
}

int writeAll(SystemCalls& system, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t written = 0;
    const int error = system.writeFile(fd, data, size, written);
    if (error != 0) return error;
    if (written == 0) return EIO;  // a write that makes no progress would loop forever
    // If 6 of 10 bytes were taken, the next round offers the remaining 4. After an error the
    // caller does not learn how many bytes went out.
    data += written;
    size -= written;
  }
  return 0;
}

}  // namespace lumaret
