#pragma once

#include "console/Console.h"
#include "record/TestRecord.h"

namespace lumaret {

// What every procedure of the program works on: the console and the one test
// record, both owned by the shell for the whole run.
struct Session {
  Console& console;
  TestRecord& record;
  // Set the first time the longitudinal or transverse aberration graph opens;
  // never cleared while the program runs.
  bool aberrationGraphsEvaluated = false;
};

// The maker's name line of the title and info screens, and the three contact
// lines of the info screen (UTF-8; printed through cp437).
inline constexpr const char* makerNameLine = "Lumaret - freie Software zur Spiegelprüfung";
inline constexpr const char* contactLines[3] = {
    "Anleitung: README.md im Quelltext des Programms",
    "Quelltext, Beispieldaten und Tests: Projektarchiv Lumaret",
    "Fehler und Wünsche: Issues des Projekts",
};

// The shared screen procedures, called by name from every part of the program.

// Colour 2, 76 "*" with a line end, then colour slot 5.
void separatorLine(Session& session);

// The ".dat" files of the data directory between two separator lines, the
// colour left at slot 1: the file list and the name prompts of load and save.
void listDataFiles(Session& session);

// Waits for a key; Q or q ends the program (throws ProgramEnd).
void keyWait(Session& session);

// Clears the screen and shows the program's name, version and project lines
// between two separator lines; waits for any key (Q does not end here).
void infoScreen(Session& session);

// "wirklich beenden ? j/n ": J or j ends the program; any other key shows the
// info screen and returns, after which the caller goes to the main menu.
void quitConfirmation(Session& session);

// Abandons the running operation and takes the error exit ("ERROR", info
// screen, main menu): throws ErrorExitRequest.
[[noreturn]] void errorExit();

// When dataValid is false: the no-data message, a beep, the key wait, then the
// jump to the restart point (throws NoDataRestart). Otherwise nothing.
void noDataGuard(Session& session);

// The evaluation as every output runs it: the no-data guard, then evaluate.
void evaluateGuarded(Session& session);
// The no-data guard, then recomputeZones.
void recomputeZonesGuarded(Session& session);

}  // namespace lumaret
