#pragma once

#include "base/Errors.h"

#include <stdexcept>
#include <string>

namespace lumaret {

// The non-local exits of the program. Each is thrown where the exit is taken
// and caught in exactly one place (see the shell and main).

// A numbered error of a console, file, printer or arithmetic operation. Before
// the main menu is first reached it ends the program with the fatal error
// report; after that the shell takes the error exit. `message` is code page 437.
class ConsoleError : public std::runtime_error {
 public:
  explicit ConsoleError(ErrorNumber number);
  // For a number that comes from outside the table (a stored or reported number).
  explicit ConsoleError(int number);
  // An error of the table's number with a message of its own (code page 437),
  // where the table's message would not say what is wrong.
  ConsoleError(ErrorNumber number, std::string message);
  int number() const { return number_; }
  const std::string& message() const { return message_; }
  // The file, directory or printer the failed operation was working on (code
  // page 437), "" when none is known. Set by the console where the error
  // passes through it; the error exit shows it beside the message.
  const std::string& subject() const { return subject_; }
  void setSubject(std::string subject) { subject_ = std::move(subject); }

 private:
  int number_;
  std::string message_;
  std::string subject_;
};

// The error exit entered directly, to abandon an operation (an empty file name
// at the load, an empty path at the change of directory). Caught by the
// main-menu loop.
struct ErrorExitRequest {};

// The no-data guard's jump to the restart point, thrown after the guard has shown
// its message and taken its key. Caught by the restart loop of the shell.
struct NoDataRestart {};

// The end of the program: Q in a key wait, J in the quit confirmation, a closed
// window. Caught by main, which closes the printer and files and exits 0.
struct ProgramEnd {};

// The end of the program by a signal from outside (a hang-up, a termination
// request, a terminal that has gone), noticed where the program waits for a key.
// On its way out the shell writes unsaved input to a recovery file (see
// saveRecoveryFile); main then ends as after Q, and the device may end the
// process as the signal asked.
struct SignalEnd : ProgramEnd {
  int signalNumber = 0;
};

// The user asked to close the window. Thrown by the device; the console turns it
// into ProgramEnd, after asking first when the test holds unsaved input.
struct CloseRequest {};

// A headless run whose key script is used up while the program waits for a key.
// Caught by main, which exits with status 3.
struct KeyScriptExhausted {};

// A console set to stop at its first key wait (ConsoleSettings) has reached it:
// the screen is drawn as the user would first see it. Caught by the code that
// set the console up so, which takes the surface as it stands.
struct StoppedAtKeyWait {};

}  // namespace lumaret
