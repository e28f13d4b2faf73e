/*
 * Borrows the cursor's row for a question and puts the screen back afterwards, so the caller can
 * go on as if nothing had been shown.
 */
#include "procedures/UnsavedInput.h"

#include <string>
#include "base/Messages.h"
#include "base/ScreenText.h"
#include "procedures/KeyWait.h"

namespace lumaret {

bool unsavedInputMayGo(Session& session, std::string_view action) {
  if (!session.unsavedInput) return true;
  Console& console = session.console;
  // Taken before the colour, cursor and text change, since this snapshot is what the restore
  // brings back.
  const Console::ScreenState before = console.saveScreen();
  const int row = console.cursorRow();
  console.setColour(session.colours[ColourSlot::reference]);
  console.locate(row, 1);
  console.printText(Channel::screen, std::string(Surface::columns - 1, ' '));
  console.locate(row, 1);
  console.printText(Channel::screen,
                    substitute(screenText("Daten nicht gespeichert - trotzdem %s? j/n "), {screenText(action)}));
  const bool yes = yesNoAnswer(session, {screenTextLater("Die Tasten der Frage nach ungespeicherten Daten:"),
                                         screenTextLater("trotzdem, die Daten gehen verloren"),
                                         screenTextLater("nicht, die Daten bleiben")});
  console.restoreScreen(before);
  // unsavedInput itself stays set even after a yes; a caller that drops the data clears it.
  return yes;
}

}  // namespace lumaret
