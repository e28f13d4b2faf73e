#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace lumaret {

// What a file is, as far as the console cares; a symbolic link only from
// linkStatus, which does not follow it.
enum class FileKind { regular, directory, characterDevice, symbolicLink, other };

struct FileStatus {
  FileKind kind = FileKind::other;
  unsigned mode = 0;  // permission bits
  unsigned owner = 0;
  unsigned group = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::timespec modified{};  // the time of the last change of the contents
  std::uint64_t size = 0;    // in bytes; of a directory, about what its entries take
};

struct DirectoryEntry {
  std::string name;  // as the system holds it (UTF-8 on Linux)
  bool isDirectory = false;
};

// The one seam between the console and the operating system. Every call returns
// 0 on success or the errno value of the failure, and fills its out-parameters
// only on success. Tests derive from PosixSystemCalls and make single calls fail
// (a missing file, no permission, a full disk, a printer that stops).
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  // open(2); `flags` are the O_ flags, `mode` the permissions of a new file.
  virtual int openFile(const std::string& path, int flags, unsigned mode, int& fd) = 0;
  // One read(2): `count` 0 means the end of the file.
  virtual int readFile(int fd, char* buffer, std::size_t size, std::size_t& count) = 0;
  // One write(2); it may write less than asked.
  virtual int writeFile(int fd, const char* data, std::size_t size, std::size_t& written) = 0;
  virtual int closeFile(int fd) = 0;
  virtual int syncFile(int fd) = 0;
  // stat(2), following symbolic links, and fstat(2).
  virtual int fileStatus(const std::string& path, FileStatus& status) = 0;
  virtual int fileStatusOf(int fd, FileStatus& status) = 0;
  // lstat(2): a symbolic link itself.
  virtual int linkStatus(const std::string& path, FileStatus& status) = 0;
  // fchown(2) and fchmod(2) of an open file.
  virtual int changeOwner(int fd, unsigned owner, unsigned group) = 0;
  virtual int changeMode(int fd, unsigned mode) = 0;
  // flock(2), exclusive and without waiting: EWOULDBLOCK while another open
  // file holds the lock. The lock goes with the last descriptor of the file,
  // however its process ends.
  virtual int lockFile(int fd) = 0;
  // flock(fd, LOCK_SH or LOCK_EX), waiting for it; an ending signal breaks
  // the wait (EINTR).
  virtual int lockFileWaiting(int fd, bool shared) = 0;
  // flock(fd, LOCK_UN).
  virtual int unlockFile(int fd) = 0;
  // access(2) with R_OK, W_OK …
  virtual int checkAccess(const std::string& path, int mode) = 0;
  virtual int renameFile(const std::string& from, const std::string& to) = 0;
  virtual int removeFile(const std::string& path) = 0;
  // realpath(3): the absolute path without symbolic links, "." or "..".
  virtual int canonicalPath(const std::string& path, std::string& canonical) = 0;

  virtual int changeDirectory(const std::string& path) = 0;
  virtual int currentDirectory(std::string& path) = 0;
  // opendir(3), readdir(3), closedir(3): the entries without "." and "..".
  virtual int readDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) = 0;
  // statvfs(3): the bytes an unprivileged user may still write there.
  virtual int freeSpace(const std::string& path, std::uint64_t& bytes) = 0;

  // Starts `/bin/sh -c command` in `directory` with its standard input on a new
  // pipe; `fd` is the pipe's writing end (close-on-exec, non-blocking), `pid`
  // the shell's process, which leads a process group of its own. The command's
  // standard output and error go to `outputFd` (-1: nowhere); it starts with
  // the default disposition of every signal and none blocked.
  virtual int startShell(const std::string& command, const std::string& directory, int outputFd,
                         int& fd, int& pid) = 0;
  // Waits at most `timeoutMs` for the process to end: 0 and its wait status,
  // or ETIMEDOUT with the process still running, or EINTR when an ending
  // signal arrived.
  virtual int waitProcessFor(int pid, int timeoutMs, int& status) = 0;
  // Ends the process group `pid` leads: SIGTERM, a short grace, SIGKILL; the
  // leader is waited for.
  virtual void endProcessGroup(int pid) = 0;
  // Waits at most `timeoutMs` until `fd` takes more bytes (poll(2) for
  // POLLOUT): 0, ETIMEDOUT, or EINTR when an ending signal arrived. With `fd`
  // -1 it only waits the time.
  virtual int waitWritable(int fd, int timeoutMs) = 0;
  // isatty(3).
  virtual bool isTerminal(int fd) = 0;
  // getpid(2).
  virtual int processId() = 0;
  // Whether process `pid` exists (on this machine, in this namespace).
  virtual bool processAlive(int pid) = 0;

  // The real time (CLOCK_REALTIME) and its local calendar form (localtime_r).
  virtual std::timespec clockTime() = 0;
  virtual int localTime(std::time_t time, std::tm& local) = 0;
};

// The real operating system.
class PosixSystemCalls : public SystemCalls {
 public:
  int openFile(const std::string& path, int flags, unsigned mode, int& fd) override;
  int readFile(int fd, char* buffer, std::size_t size, std::size_t& count) override;
  int writeFile(int fd, const char* data, std::size_t size, std::size_t& written) override;
  int closeFile(int fd) override;
  int syncFile(int fd) override;
  int fileStatus(const std::string& path, FileStatus& status) override;
  int fileStatusOf(int fd, FileStatus& status) override;
  int linkStatus(const std::string& path, FileStatus& status) override;
  int changeOwner(int fd, unsigned owner, unsigned group) override;
  int changeMode(int fd, unsigned mode) override;
  int lockFile(int fd) override;
  int lockFileWaiting(int fd, bool shared) override;
  int unlockFile(int fd) override;
  int checkAccess(const std::string& path, int mode) override;
  int renameFile(const std::string& from, const std::string& to) override;
  int removeFile(const std::string& path) override;
  int canonicalPath(const std::string& path, std::string& canonical) override;
  int changeDirectory(const std::string& path) override;
  int currentDirectory(std::string& path) override;
  int readDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override;
  int freeSpace(const std::string& path, std::uint64_t& bytes) override;
  int startShell(const std::string& command, const std::string& directory, int outputFd, int& fd,
                 int& pid) override;
  int waitProcessFor(int pid, int timeoutMs, int& status) override;
  void endProcessGroup(int pid) override;
  int waitWritable(int fd, int timeoutMs) override;
  bool isTerminal(int fd) override;
  int processId() override;
  bool processAlive(int pid) override;
  std::timespec clockTime() override;
  int localTime(std::time_t time, std::tm& local) override;
};

// An open file descriptor that is closed quietly when the handle goes; `close`
// closes it now and reports the failure.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(SystemCalls& system, int fd) : system_(&system), fd_(fd) {}
  ~FileHandle() { (void)close(); }
  FileHandle(FileHandle&& other) noexcept : system_(other.system_), fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Closes the descriptor; 0 or the errno of the failure (0 when none was open).
  int close() noexcept;
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  SystemCalls* system_ = nullptr;
  int fd_ = -1;
};

// Writes all of `data`, retrying short writes and interruptions; 0 or the errno.
int writeAll(SystemCalls& system, int fd, const char* data, std::size_t size);

}  // namespace lumaret
