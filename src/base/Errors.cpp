#include "base/Errors.h"

#include "base/Cp437.h"

#include <array>
#include <utility>

namespace lumaret {

namespace {

// The messages, UTF-8 here and turned into code page 437 when asked for.
constexpr std::array<std::pair<ErrorNumber, const char*>, 18> messages{{
    {ErrorNumber::illegalFunctionCall, "Unzulässiger Funktionsaufruf"},
    {ErrorNumber::overflow, "Überlauf"},
    {ErrorNumber::subscriptOutOfRange, "Index außerhalb des Bereichs"},
    {ErrorNumber::divisionByZero, "Division durch Null"},
    {ErrorNumber::typeMismatch, "Typen unverträglich"},
    {ErrorNumber::deviceTimeout, "Laufzeitfehler am Gerät"},
    {ErrorNumber::outOfPaper, "Papier zu Ende"},
    {ErrorNumber::badFileNumber, "Dateiname oder -nummer falsch"},
    {ErrorNumber::fileNotFound, "Datei nicht gefunden"},
    {ErrorNumber::fileAlreadyOpen, "Datei bereits geöffnet"},
    {ErrorNumber::deviceIoError, "Geräte-E/A-Fehler"},
    {ErrorNumber::diskFull, "Diskette voll"},
    {ErrorNumber::inputPastEnd, "Eingabe nach Dateiende"},
    {ErrorNumber::badFileName, "Dateiname falsch"},
    {ErrorNumber::deviceUnavailable, "Gerät nicht verfügbar"},
    {ErrorNumber::permissionDenied, "Zugriff verweigert"},
    {ErrorNumber::pathFileAccessError, "Pfad-/Datei-Zugriffsfehler"},
    {ErrorNumber::pathNotFound, "Pfad nicht gefunden"},
}};

}  // namespace

std::string errorMessage(int number) {
  for (const auto& [error, text] : messages) {
    if (static_cast<int>(error) == number) return cp437(text);
  }
  return cp437("Unbekannter Fehler");
}

}  // namespace lumaret
