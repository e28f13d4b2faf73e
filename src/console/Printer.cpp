#include "console/Printer.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

#include "base/ControlFlow.h"
#include "console/DosPaths.h"

namespace lumaret {

Printer::Printer(SystemCalls& system, const std::string& target, const std::string& startDirectory,
                 std::shared_ptr<std::string> memory)
    : system_(system), startDirectory_(startDirectory), memory_(std::move(memory)) {
  target_ = target.empty() || target.front() == '|' || target.front() == '/'
                ? target
                : joinPath(startDirectory, target);
}

Printer::~Printer() { close(); }

void Printer::open() {
  int fd = -1;
  if (target_.empty()) throw ConsoleError(ErrorNumber::deviceUnavailable);
  if (target_.front() == '|') {
    const std::string command = target_.substr(1);
    int pid = -1;
    // The command runs where the program was started, as the user typed it.
    if (command.empty() || system_.startShell(command, startDirectory_, fd, pid) != 0) {
      throw ConsoleError(ErrorNumber::deviceUnavailable);
    }
    process_ = pid;
    isDevice_ = false;
  } else {
    if (system_.openFile(target_, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666, fd) != 0) {
      throw ConsoleError(ErrorNumber::deviceUnavailable);
    }
    FileStatus status;
    isDevice_ = system_.fileStatusOf(fd, status) == 0 && status.kind == FileKind::characterDevice;
  }
  handle_ = FileHandle(system_, fd);
}

void Printer::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (memory_) {
    memory_->append(bytes);
    return;
  }
  if (!handle_.isOpen()) open();
  const int error = writeAll(system_, handle_.fd(), bytes.data(), bytes.size());
  if (error == 0) return;
  // The target is given up; the next printout opens it (or starts the command)
  // anew.
  const bool device = isDevice_;
  close();
  if (error == EAGAIN || error == EBUSY || error == ETIMEDOUT) throw ConsoleError(ErrorNumber::deviceTimeout);
  if (error == ENOSPC && device) throw ConsoleError(ErrorNumber::outOfPaper);  // the parallel port's paper-out
  throw ConsoleError(ErrorNumber::deviceIoError);
}

void Printer::endPrintout() {
  if (process_ < 0) return;
  const int closeError = handle_.close();
  int status = 0;
  const int waitError = system_.waitProcess(process_, status);
  process_ = -1;
  if (closeError != 0 || waitError != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw ConsoleError(ErrorNumber::deviceIoError);
  }
}

void Printer::close() noexcept {
  (void)handle_.close();
  if (process_ >= 0) {
    int status = 0;
    (void)system_.waitProcess(process_, status);
    process_ = -1;
  }
}

}  // namespace lumaret
