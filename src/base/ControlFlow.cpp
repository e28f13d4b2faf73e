/*
 * Builds ConsoleError through the int constructor, so what() reads "error 53" even where the
 * caller's own text then replaces the table's message.
 */
#include "base/ControlFlow.h"

namespace lumaret {

ConsoleError::ConsoleError(ErrorNumber number) : ConsoleError(static_cast<int>(number)) {}

ConsoleError::ConsoleError(int number)
    : std::runtime_error("error " + std::to_string(number)), number_(number),
      message_(errorMessage(number)) {}

ConsoleError::ConsoleError(ErrorNumber number, std::string message)
    : ConsoleError(number) {
  message_ = std::move(message);
}

}  // namespace lumaret
