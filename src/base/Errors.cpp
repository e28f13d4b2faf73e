#include "base/Errors.h"

#include "base/Cp437.h"
#include "base/Messages.h"

#include <array>
#include <utility>

namespace lumaret {

namespace {

// The messages, UTF-8 here and turned into code page 437 when asked for; the
// screens show the German one, messages outside them the one of the locale.
struct ErrorTexts {
  ErrorNumber number;
  const char* german;
  const char* english;
};
constexpr std::array<ErrorTexts, 18> messages{{
    {ErrorNumber::illegalFunctionCall, "Unzulässiger Funktionsaufruf", trLater("Illegal function call")},
    {ErrorNumber::overflow, "Überlauf", trLater("Overflow")},
    {ErrorNumber::subscriptOutOfRange, "Index außerhalb des Bereichs", trLater("Subscript out of range")},
    {ErrorNumber::divisionByZero, "Division durch Null", trLater("Division by zero")},
    {ErrorNumber::typeMismatch, "Typen unverträglich", trLater("Type mismatch")},
    {ErrorNumber::deviceTimeout, "Laufzeitfehler am Gerät", trLater("Device timeout")},
    {ErrorNumber::outOfPaper, "Papier zu Ende", trLater("Out of paper")},
    {ErrorNumber::badFileNumber, "Dateiname oder -nummer falsch", trLater("Bad file name or number")},
    {ErrorNumber::fileNotFound, "Datei nicht gefunden", trLater("File not found")},
    {ErrorNumber::fileAlreadyOpen, "Datei bereits geöffnet", trLater("File already open")},
    {ErrorNumber::deviceIoError, "Geräte-E/A-Fehler", trLater("Device I/O error")},
    {ErrorNumber::diskFull, "Diskette voll", trLater("Disk full")},
    {ErrorNumber::inputPastEnd, "Eingabe nach Dateiende", trLater("Input past end of file")},
    {ErrorNumber::badFileName, "Dateiname falsch", trLater("Bad file name")},
    {ErrorNumber::deviceUnavailable, "Gerät nicht verfügbar", trLater("Device unavailable")},
    {ErrorNumber::permissionDenied, "Zugriff verweigert", trLater("Permission denied")},
    {ErrorNumber::pathFileAccessError, "Pfad-/Datei-Zugriffsfehler", trLater("Path/file access error")},
    {ErrorNumber::pathNotFound, "Pfad nicht gefunden", trLater("Path not found")},
}};

}  // namespace

std::string errorMessage(int number) {
  for (const auto& [error, text, english] : messages) {
    if (static_cast<int>(error) == number) return cp437(text);
  }
  return cp437("Unbekannter Fehler");
}

std::string errorMessageInLocale(int number) {
  for (const auto& [error, text, english] : messages) {
    if (static_cast<int>(error) == number) return tr(english);
  }
  return tr("Unknown error");
}

}  // namespace lumaret
