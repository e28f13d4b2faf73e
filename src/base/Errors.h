#pragma once

#include <string>

namespace lumaret {

// The program's numbered errors. The numbers are those the screens and the
// error exit show; each has its screen message in errorMessage.
enum class ErrorNumber : int {
  illegalFunctionCall = 5,   // an argument out of range (colour, cursor position, character code)
  overflow = 6,              // a result that is not a finite number
  subscriptOutOfRange = 9,   // a zone count outside 1 to 20
  divisionByZero = 11,
  typeMismatch = 13,         // a number item that is not a number, or an item over 64 KiB
  deviceTimeout = 24,        // the printer is not ready
  outOfPaper = 27,
  badFileNumber = 52,
  fileNotFound = 53,
  fileAlreadyOpen = 55,
  deviceIoError = 57,
  diskFull = 61,
  inputPastEnd = 62,
  badFileName = 64,
  deviceUnavailable = 68,
  permissionDenied = 70,
  pathFileAccessError = 75,
  pathNotFound = 76,
};

// The message of error `number` on the screens, in code page 437 and the screen
// language ("Überlauf" for 6 in German …); an unknown number gives "Unbekannter
// Fehler".
std::string errorMessage(int number);

// The message of error `number` for messages outside the screens (UTF-8):
// German under a German locale, English otherwise.
std::string errorMessageInLocale(int number);

}  // namespace lumaret
