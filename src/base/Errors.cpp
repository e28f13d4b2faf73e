/*
 * Turns an error number into text by a linear search of one constexpr table that both lookups
 * share. A row holds the number with its German and English source strings, and the text for the
 * language in use is fetched only at lookup, by screenText for the screens and by tr for messages
 * outside them. A number without a row still gives a text, so callers need no check of their own.
 */
#include "base/Errors.h"

#include "base/Messages.h"
#include "base/ScreenText.h"

#include <array>
#include <utility>

namespace lumaret {

namespace {

// The messages: the screens show the German one in the screen language (code
// page 437), messages outside them the English one in the locale's language.
struct ErrorTexts {
  ErrorNumber number;
  const char* german;
  const char* english;
};
// The size must match the rows: one row too many does not compile, while one too few leaves a last
// entry of number 0 with null texts, which a lookup of 0 would then find. A new ErrorNumber
// without a row compiles too and is reported as unknown.
constexpr std::array<ErrorTexts, 18> messages{{
    {ErrorNumber::illegalFunctionCall, screenTextLater("Unzulässiger Funktionsaufruf"), trLater("Illegal function call")},
    {ErrorNumber::overflow, screenTextLater("Überlauf"), trLater("Overflow")},
    {ErrorNumber::subscriptOutOfRange, screenTextLater("Index außerhalb des Bereichs"), trLater("Subscript out of range")},
    {ErrorNumber::divisionByZero, screenTextLater("Division durch Null"), trLater("Division by zero")},
    {ErrorNumber::typeMismatch, screenTextLater("Typen unverträglich"), trLater("Type mismatch")},
    {ErrorNumber::deviceTimeout, screenTextLater("Laufzeitfehler am Gerät"), trLater("Device timeout")},
    {ErrorNumber::outOfPaper, screenTextLater("Papier zu Ende"), trLater("Out of paper")},
    {ErrorNumber::badFileNumber, screenTextLater("Dateiname oder -nummer falsch"), trLater("Bad file name or number")},
    {ErrorNumber::fileNotFound, screenTextLater("Datei nicht gefunden"), trLater("File not found")},
    {ErrorNumber::fileAlreadyOpen, screenTextLater("Datei bereits geöffnet"), trLater("File already open")},
    {ErrorNumber::deviceIoError, screenTextLater("Geräte-E/A-Fehler"), trLater("Device I/O error")},
    {ErrorNumber::diskFull, screenTextLater("Diskette voll"), trLater("Disk full")},
    {ErrorNumber::inputPastEnd, screenTextLater("Eingabe nach Dateiende"), trLater("Input past end of file")},
    {ErrorNumber::badFileName, screenTextLater("Dateiname falsch"), trLater("Bad file name")},
    {ErrorNumber::deviceUnavailable, screenTextLater("Gerät nicht verfügbar"), trLater("Device unavailable")},
    {ErrorNumber::permissionDenied, screenTextLater("Zugriff verweigert"), trLater("Permission denied")},
    {ErrorNumber::pathFileAccessError, screenTextLater("Pfad-/Datei-Zugriffsfehler"), trLater("Path/file access error")},
    {ErrorNumber::pathNotFound, screenTextLater("Pfad nicht gefunden"), trLater("Path not found")},
}};

}  // namespace

std::string errorMessage(int number) {
  for (const auto& [error, text, english] : messages) {
    // Compared as int, so numbers outside the enum may be asked for: 6 stops at the second row, 7
    // runs through to the fallback.
    if (static_cast<int>(error) == number) return screenText(text);
  }
  return screenText("Unbekannter Fehler");
}

std::string errorMessageInLocale(int number) {
  for (const auto& [error, text, english] : messages) {
    if (static_cast<int>(error) == number) return tr(english);
  }
  return tr("Unknown error");
}

}  // namespace lumaret
