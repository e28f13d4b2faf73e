/*
 * Keeps an evaluation from starting on a record whose dataValid is false: the guard either returns
 * silently or leaves by an exception.
 */
#include "procedures/NoDataGuard.h"

#include "base/ControlFlow.h"
#include "procedures/KeyWait.h"
#include "base/ScreenText.h"

namespace lumaret {

void noDataGuard(Session& session) {
  if (session.record.dataValid) return;
  Console& console = session.console;
  console.printText(Channel::screen, screenText("Keine sinnvollen Daten - bitte Daten eingeben!"), LineEnd::yes);
  console.printText(Channel::screen, screenText(" weiter mit beliebiger Taste"), LineEnd::yes);
  console.beep();
  keyWait(session, {screenTextLater("Die Tasten bei fehlenden Daten:"), screenTextLater("weiter zum Datenpfad")});
  // Reached only when keyWait returns; the throw keeps evaluateGuarded from going on to
  // evaluateTest.
  throw NoDataRestart{};
}

void evaluateGuarded(Session& session) {
  noDataGuard(session);
  evaluateTest(session);
}

}  // namespace lumaret
