#pragma once

#include <string>
#include <string_view>

#include "base/ControlFlow.h"
#include "procedures/Session.h"
#include "base/ScreenText.h"

namespace lumaret {

// The maker's name line of the title and info screens, and the three contact
// lines of the info screen (German UTF-8, printed in the screen language).
inline constexpr const char* makerNameLine = screenTextLater("Lumaret - freie Software zur Spiegelprüfung");
inline constexpr const char* contactLines[3] = {
    screenTextLater("Anleitung: README.md im Quelltext des Programms"),
    screenTextLater("Quelltext, Beispieldaten und Tests: Projektarchiv Lumaret"),
    screenTextLater("Fehler und Wünsche: Issues des Projekts"),
};

// Clears the screen and shows the program's name, version and project lines
// between two separator lines; waits for any key (Q does not end here). A
// non-empty `errorLine` (code page 437) stands on the row below the last
// separator line: the reason of the error exit.
void infoScreen(Session& session, std::string_view errorLine = {});

// The line the error exit shows for `error`: "ERROR: ", the message, "(Fehler
// N)" and the file, directory or printer concerned where there is one.
std::string errorExitLine(const ConsoleError& error);

// "wirklich beenden ? j/n ", or while the test holds unsaved input "Daten nicht
// gespeichert - wirklich beenden ? j/n ": the yes key ends the program; any other key
// shows the info screen and returns, after which the caller goes to the main
// menu.
void quitConfirmation(Session& session);

}  // namespace lumaret
