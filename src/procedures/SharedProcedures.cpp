/*
 * Shows the shared screens and guards the evaluation, all through the one session's console and
 * record. Control leaves a procedure either by a plain return or by an exception that abandons the
 * caller's work too. The current colour carries over from one call to the next, so the order of
 * colour changes and separators matters.
 */
#include "procedures/SharedProcedures.h"
#include "base/Version.h"

#include <string>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "evaluation/Evaluation.h"

namespace lumaret {

void separatorLine(Session& session) {
  session.console.setColour(2);
  session.console.printText(Channel::screen, std::string(76, '*'), LineEnd::yes);
  session.console.setColour(session.record.colours[5]);
}

void listDataFiles(Session& session) {
  Console& console = session.console;
  const int listColour = session.record.colours[1];
  separatorLine(session);
  // Has to follow the separator, which ends by setting slot 5; set earlier, the list colour would
  // be lost.
  console.setColour(listColour);
  console.listFiles(session.record.dataDirectory + "\\*.dat");
  separatorLine(session);
  // The second separator has switched to slot 5 again, so slot 1 is set once more for what the
  // caller prints next.
  console.setColour(listColour);
}

void keyWait(Session& session) {
  const std::string key = session.console.waitKey();
  if (Console::upperCase(key) == "Q") session.console.terminate();
}

void infoScreen(Session& session) {
  Console& console = session.console;
  console.clearScreen();
  separatorLine(session);
  console.setColour(session.record.colours[5]);
  console.printText(Channel::screen, std::string("Lumaret ") + versionText, LineEnd::yes);
  console.printText(Channel::screen, cp437(makerNameLine), LineEnd::yes);
  for (const char* line : contactLines) console.printText(Channel::screen, cp437(line), LineEnd::yes);
  separatorLine(session);
  (void)console.waitKey();
}

void quitConfirmation(Session& session) {
  session.console.printText(Channel::screen, "wirklich beenden ? j/n ", LineEnd::yes);
  const std::string key = session.console.waitKey();
  if (Console::upperCase(key) == "J") session.console.terminate();
  // Reached only for keys other than J, because terminate leaves by throwing.
  infoScreen(session);
}

// Nothing after a call runs; the request unwinds to whichever caller catches it.
void errorExit() { throw ErrorExitRequest{}; }

void noDataGuard(Session& session) {
  if (session.record.dataValid) return;
  Console& console = session.console;
  console.printText(Channel::screen, "Keine sinnvollen Daten - bitte Daten eingeben!", LineEnd::yes);
  console.printText(Channel::screen, " weiter mit beliebiger Taste", LineEnd::yes);
  console.beep();
  // Q ends the program inside this call, so the restart below is taken only for other keys.
  keyWait(session);
  throw NoDataRestart{};
}

void evaluateGuarded(Session& session) {
  noDataGuard(session);
  evaluate(session.record);
}

void recomputeZonesGuarded(Session& session) {
  noDataGuard(session);
  recomputeZones(session.record);
}

}  // namespace lumaret
