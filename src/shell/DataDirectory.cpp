/*
 * Lists the data files and changes the data directory, which the session and the console both
 * keep. The prompt only reads an answer and stores nothing; its caller decides what an empty
 * answer means.
 */
#include "shell/DataDirectory.h"
#include "procedures/DataFileList.h"
#include "procedures/KeyWait.h"
#include "procedures/SeparatorLine.h"
#include "procedures/ErrorExit.h"
#include "base/ScreenText.h"

#include <string>

namespace lumaret {

void showFileList(Session& session) {
  session.console.clearScreen();
  listDataFiles(session);
  keyWait(session, {screenTextLater("Die Tasten der Dateiliste:"), screenTextLater("zurück zu Menü 1")});
}

std::string askForDataDirectory(Session& session, std::string_view offer) {
  Console& console = session.console;
  const int colour = session.colours[ColourSlot::accent];
  separatorLine(session);
  console.setColour(colour);
  console.printText(Channel::screen, screenText("Eingestellter Pfad: "));
  console.printText(Channel::screen, session.dataDirectory);
  console.printText(Channel::screen, screenText(offer), LineEnd::yes);
  separatorLine(session);
  // Set again after the separator line, so the answer is typed in the accent colour whatever
  // colour that line left.
  console.setColour(colour);
  return console.inputText("");
}

void changeDataDirectory(Session& session) {
  Console& console = session.console;
  console.clearScreen();
  // Unlike the start-up prompt this offer has no leading blank.
  const std::string answer = askForDataDirectory(session, screenTextLater("- neuen Pfad eingeben,oder Return "));
  // The empty answer is the way to leave without a change.
  if (answer.empty()) errorExit();
  // errorExit leaves by an exception, so an empty answer never gets here and the old path stays in
  // force.
  session.dataDirectory = answer;
  console.changeDirectory(session.dataDirectory);
}

}  // namespace lumaret
