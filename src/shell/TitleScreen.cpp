/*
 * Sets up the screen and the colour slots, resets the record, draws the title picture and ends in
 * a key wait. The box is printed downward from the cursor, so its place depends on the blank lines
 * before it, while the title lines are put over its blank inside by row and column.
 */
#include "shell/TitleScreen.h"
#include "base/Version.h"

#include <string>

#include "base/Cp437.h"
#include "base/ScreenText.h"
#include "procedures/InfoScreen.h"
#include "procedures/KeyWait.h"

namespace lumaret {
namespace {

// The title box: rows 4 to 15, indented by four blanks, 71 columns wide.
constexpr int boxFirstRow = 4;
constexpr int boxWidth = 71;
constexpr int boxFullLines = 2;   // full lines of "*" at the top and the bottom
constexpr int boxInnerLines = 8;  // lines with the "***" sides
constexpr int boxSideWidth = 3;
constexpr int titleColumn = 12;
constexpr int keyWaitRow = 20;

// Starts at the cursor, which the caller must have at the start of row 4. The 2 + 8 + 2 lines then
// end at row 15, and an inner line has 71 - 2 * 3 = 65 blanks between its sides.
void printBox(Console& console) {
  const std::string indent(4, ' ');
  const std::string fullLine = indent + std::string(boxWidth, '*');
  const std::string side(boxSideWidth, '*');
  const std::string innerLine = indent + side + std::string(boxWidth - 2 * boxSideWidth, ' ') + side;
  for (int line = 0; line < boxFullLines; ++line) console.printText(Channel::screen, fullLine, LineEnd::yes);
  for (int line = 0; line < boxInnerLines; ++line) console.printText(Channel::screen, innerLine, LineEnd::yes);
  for (int line = 0; line < boxFullLines; ++line) console.printText(Channel::screen, fullLine, LineEnd::yes);
}

}  // namespace

void showTitleScreen(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  console.setScreenMode();
  console.clearScreen();
  session.colours.setStartValues();
  console.locate(1, 1);
  record.startReset();
  session.unsavedInput = false;
  // Three empty lines take the cursor from row 1 to row 4.
  for (int row = 1; row < boxFirstRow; ++row) console.printText(Channel::screen, "", LineEnd::yes);

  console.setColour(session.colours[ColourSlot::frame]);
  printBox(console);

  console.setColour(session.colours[ColourSlot::text]);
  // Rows 7 to 10 lie within the inner rows 6 to 13. Printed before the box, these lines would be
  // overwritten by its blanks.
  console.locate(7, titleColumn);
  console.printText(Channel::screen, programTitle(), LineEnd::yes);
  console.setColour(session.colours[ColourSlot::accent]);
  console.locate(8, titleColumn);
  console.printText(Channel::screen, screenText("Programm zur Auswertung von Daten aus"), LineEnd::yes);
  console.setColour(session.colours[ColourSlot::accent]);
  console.locate(9, titleColumn);
  console.printText(Channel::screen, screenText("der Schattenprobe nach Foucault"), LineEnd::yes);
  console.setColour(session.colours[ColourSlot::text]);
  console.locate(10, titleColumn);
  console.printText(Channel::screen, screenText(makerNameLine), LineEnd::yes);

  console.locate(keyWaitRow, 1);
  keyWait(session, {screenTextLater("Die Tasten des Titelbildes:"), screenTextLater("weiter zum Datenpfad")});
}

}  // namespace lumaret
