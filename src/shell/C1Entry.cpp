#include "shell/C1Entry.h"

#include "evaluation/Evaluation.h"
#include "procedures/NoDataGuard.h"
#include "base/ScreenText.h"

namespace lumaret {

void enterC1(Session& session) {
  Console& console = session.console;
  console.clearScreen();
  noDataGuard(session);
  console.printText(Channel::screen, screenText("C1 eingeben"));
  // Millimetres as typed, without a range check; an empty line gives 0.
  session.record.c1 = C1Choice::keep(console.inputNumber(""));
  evaluateTest(session);
}

}  // namespace lumaret
