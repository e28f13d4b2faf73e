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
  // `target` is a path (absolute, or taken from `startDirectory`) or
  // "|COMMAND"; a command runs in `startDirectory`. With `memory` set the
  // printer is that text instead: every byte is appended to it, the target is
  // never opened and nothing can fail.
  Printer(SystemCalls& system, const std::string& target, const std::string& startDirectory,
          std::shared_ptr<std::string> memory = nullptr);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Sends the bytes to the printer target, opening it on first use. A target
  // that cannot be opened 68; a failed write 57 (27 for a full device, 24 for
  // one that is not ready), after which the target is closed and the next
  // printout opens it anew.
  void write(std::string_view bytes);
  // The end of one printout. A "|COMMAND" printer is given the end of its
  // input and waited for, so each printout is one job of the command (a spooler
  // prints it now, not when the program ends) and a command that fails or dies
  // raises 57. A file or device printer stays open to the end of the run.
  void endPrintout();
  // Closes the target quietly.
  void close() noexcept;

 private:
  void open();

  SystemCalls& system_;
  std::string target_;
  std::string startDirectory_;
  std::shared_ptr<std::string> memory_;
  FileHandle handle_;
  int process_ = -1;  // the shell of a "|COMMAND" target, while it runs
  bool isDevice_ = false;
};

}  // namespace lumaret
