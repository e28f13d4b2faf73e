#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/SystemCalls.h"

namespace lumaret {

// The printer: a file or device appended to, or "|COMMAND", a shell command
// fed through a pipe, one job per printout. Opened on the first printout.
// Failures throw ConsoleError.
class Printer {
 public:
  // How long a printer may take no byte, or a printer command may go on after
  // the end of its input, before it counts as not ready.
  static constexpr int defaultTimeoutMs = 30'000;
  // Where a command's own output and messages go when standard error is the
  // terminal the program draws on: beside the default printer file.
  static constexpr const char* commandLogName = "drucker.log";

  // `target` is a path (absolute, or taken from `startDirectory`) or
  // "|COMMAND"; a command runs in `startDirectory`. With `memory` set the
  // printer is that text instead: every byte is appended to it, the target is
  // never opened and nothing can fail.
  // A target that takes no byte for `timeoutMs` is not ready (24).
  Printer(SystemCalls& system, const std::string& target, const std::string& startDirectory,
          std::shared_ptr<std::string> memory = nullptr, int timeoutMs = defaultTimeoutMs);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Sends the bytes to the printer target, opening it on first use; never
  // waits longer than the timeout for the target to take bytes (a named pipe
  // nobody reads, a command that does not read, a device that is stuck): then
  // 24, not ready. A target that cannot be opened 68; a failed write 57 (27
  // for a full device), after which the target is closed (a command and its
  // processes ended) and the next printout opens it anew.
  void write(std::string_view bytes);
  // The end of one printout. A "|COMMAND" printer is given the end of its
  // input and waited for, so each printout is one job of the command (a spooler
  // prints it now, not when the program ends) and a command that fails or dies
  // raises 57; one that does not end within the timeout is ended, with all
  // its processes, and raises 24. A file or device printer stays open to the
  // end of the run.
  void endPrintout();
  // Closes the target quietly.
  void close() noexcept;

 private:
  void open();
  void openFile();
  void startCommand();
  // Gives up the target after a failure: a command and its processes are
  // ended at once.
  void abandon() noexcept;

  SystemCalls& system_;
  std::string target_;
  std::string startDirectory_;
  std::shared_ptr<std::string> memory_;
  FileHandle handle_;
  int process_ = -1;  // the shell of a "|COMMAND" target, while it runs
  bool isDevice_ = false;
  int timeoutMs_;
};

}  // namespace lumaret
