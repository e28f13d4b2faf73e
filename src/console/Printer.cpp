#include "console/Printer.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/ControlFlow.h"
#include "console/DosPaths.h"

namespace lumaret {

Printer::Printer(SystemCalls& system, const std::string& target, const std::string& startDirectory,
                 std::shared_ptr<std::string> memory, int timeoutMs)
    : system_(system), startDirectory_(startDirectory), memory_(std::move(memory)),
      timeoutMs_(timeoutMs) {
  target_ = target.empty() || target.front() == '|' || target.front() == '/'
                ? target
                : joinPath(startDirectory, target);
}

Printer::~Printer() { close(); }

void Printer::open() {
  if (target_.empty()) throw ConsoleError(ErrorNumber::deviceUnavailable);
  if (target_.front() == '|') {
    startCommand();
  } else {
    openFile();
  }
}

void Printer::startCommand() {
  const std::string command = target_.substr(1);
  if (command.empty()) throw ConsoleError(ErrorNumber::deviceUnavailable);
  // The command's output and messages must not reach the screen being drawn:
  // to standard error when that is not the terminal, else to the log.
  FileHandle log;
  int outputFd = STDERR_FILENO;
  if (system_.isTerminal(STDERR_FILENO)) {
    int logFd = -1;
    if (system_.openFile(joinPath(startDirectory_, commandLogName),
                         O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666, logFd) == 0) {
      log = FileHandle(system_, logFd);
    }
    outputFd = log.fd();  // -1 when the log cannot be written: nowhere
  }
  int fd = -1;
  int pid = -1;
  // The command runs where the program was started, as the user typed it.
  if (system_.startShell(command, startDirectory_, outputFd, fd, pid) != 0) {
    throw ConsoleError(ErrorNumber::deviceUnavailable);
  }
  process_ = pid;
  isDevice_ = false;
  handle_ = FileHandle(system_, fd);
}

void Printer::openFile() {
  // Non-blocking, so that neither the open of a named pipe without a reader
  // nor a write to a target that takes nothing can hold the program.
  constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  constexpr int retryMs = 50;
  int fd = -1;
  int error = system_.openFile(target_, flags, 0666, fd);
  // ENXIO: a named pipe nobody reads yet; a reader may still come.
  for (int waited = 0; error == ENXIO && waited < timeoutMs_; waited += retryMs) {
    if (system_.waitWritable(-1, retryMs) == EINTR) break;
    error = system_.openFile(target_, flags, 0666, fd);
  }
  if (error == ENXIO) throw ConsoleError(ErrorNumber::deviceTimeout);
  if (error != 0) throw ConsoleError(ErrorNumber::deviceUnavailable);
  FileStatus status;
  isDevice_ = system_.fileStatusOf(fd, status) == 0 && status.kind == FileKind::characterDevice;
  handle_ = FileHandle(system_, fd);
}

void Printer::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (memory_) {
    memory_->append(bytes);
    return;
  }
  if (!handle_.isOpen()) open();
  int error = 0;
  bool waitedReady = false;  // the target said it takes bytes
  while (!bytes.empty()) {
    std::size_t written = 0;
    error = system_.writeFile(handle_.fd(), bytes.data(), bytes.size(), written);
    if (error == 0) {
      if (written == 0) {
        error = EIO;  // a write that makes no progress would loop for ever
        break;
      }
      bytes.remove_prefix(written);
      waitedReady = false;
      continue;
    }
    // Full for now: wait, a bounded time, until it takes more. A target that
    // says it is ready and still takes nothing is not ready.
    if (error != EAGAIN || waitedReady) break;
    error = system_.waitWritable(handle_.fd(), timeoutMs_);
    if (error != 0) break;
    waitedReady = true;
  }
  if (error == 0) return;
  // The target is given up; the next printout opens it (or starts the command)
  // anew.
  const bool device = isDevice_;
  abandon();
  if (error == EAGAIN || error == EBUSY || error == ETIMEDOUT || error == EINTR) {
    throw ConsoleError(ErrorNumber::deviceTimeout);
  }
  if (error == ENOSPC && device) throw ConsoleError(ErrorNumber::outOfPaper);  // the parallel port's paper-out
  throw ConsoleError(ErrorNumber::deviceIoError);
}

void Printer::endPrintout() {
  if (process_ < 0) return;
  const int closeError = handle_.close();
  int status = 0;
  const int waitError = system_.waitProcessFor(process_, timeoutMs_, status);
  if (waitError == ETIMEDOUT || waitError == EINTR) {
    abandon();
    throw ConsoleError(ErrorNumber::deviceTimeout);
  }
  process_ = -1;
  if (closeError != 0 || waitError != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw ConsoleError(ErrorNumber::deviceIoError);
  }
}

void Printer::abandon() noexcept {
  (void)handle_.close();
  if (process_ >= 0) {
    system_.endProcessGroup(process_);
    process_ = -1;
  }
}

void Printer::close() noexcept {
  (void)handle_.close();
  if (process_ >= 0) {
    // The end of the run: a command that has its input may finish its job,
    // for a while; then it is ended.
    int status = 0;
    if (system_.waitProcessFor(process_, timeoutMs_, status) != 0) system_.endProcessGroup(process_);
    process_ = -1;
  }
}

}  // namespace lumaret
