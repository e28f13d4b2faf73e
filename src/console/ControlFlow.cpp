/*
 * Turns an error number into an exception that carries the number, a short what() text and a
 * German message passed through cp437. The message is looked up once, while the ConsoleError is
 * being constructed.
 */
#include "console/ControlFlow.h"

#include "console/Cp437.h"

namespace lumaret {

std::string consoleErrorMessage(int number) {
  switch (number) {
    case 5: return cp437("Unzulässiger Funktionsaufruf");
    case 6: return cp437("Überlauf");
    case 9: return cp437("Index außerhalb des Bereichs");
    case 11: return cp437("Division durch Null");
    case 13: return cp437("Typen unverträglich");
    case 24: return cp437("Laufzeitfehler am Gerät");
    case 27: return cp437("Papier zu Ende");
    case 52: return cp437("Dateiname oder -nummer falsch");
    case 53: return cp437("Datei nicht gefunden");
    case 55: return cp437("Datei bereits geöffnet");
    case 57: return cp437("Geräte-E/A-Fehler");
    case 61: return cp437("Diskette voll");
    case 62: return cp437("Eingabe nach Dateiende");
    case 64: return cp437("Dateiname falsch");
    case 68: return cp437("Gerät nicht verfügbar");
    case 70: return cp437("Zugriff verweigert");
    case 75: return cp437("Pfad-/Datei-Zugriffsfehler");
    case 76: return cp437("Pfad nicht gefunden");
    // A number without a case of its own still gets a text, so a ConsoleError can be built from
    // any int.
    default: return cp437("Unbekannter Fehler");
  }
}

// For 53, what() reads "error 53" and the stored message is "Datei nicht gefunden".
ConsoleError::ConsoleError(int number)
    : std::runtime_error("error " + std::to_string(number)), number_(number),
      message_(consoleErrorMessage(number)) {}

}  // namespace lumaret
