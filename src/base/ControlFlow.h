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
  int number() const { return number_; }
  const std::string& message() const { return message_; }

 private:
  int number_;
  std::string message_;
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

// A headless run whose key script is used up while the program waits for a key.
// Caught by main, which exits with status 3.
struct KeyScriptExhausted {};

// A console set to stop at its first key wait (ConsoleSettings) has reached it:
// the screen is drawn as the user would first see it. Caught by the code that
// set the console up so, which takes the surface as it stands.
struct StoppedAtKeyWait {};

}  // namespace lumaret
