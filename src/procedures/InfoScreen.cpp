/*
 * Shows the info page, words the error line that can stand on it, and asks before the program
 * ends. The page waits for a key before it returns, and declining to quit leads to it as well.
 */
#include "procedures/InfoScreen.h"

#include <array>
#include <string>

#include "base/Cp437.h"
#include "base/Version.h"
#include "procedures/SeparatorLine.h"
#include "base/Messages.h"
#include "base/ScreenText.h"
#include "procedures/KeyWait.h"

namespace lumaret {

namespace {

// The reason of an error exit stands out in light red.
constexpr int errorLineColour = 12;

}  // namespace

void infoScreen(Session& session, std::string_view errorLine) {
  Console& console = session.console;
  console.clearScreen();
  separatorLine(session);
  console.setColour(session.colours[ColourSlot::text]);
  console.printText(Channel::screen, programTitle(), LineEnd::yes);
  console.printText(Channel::screen, screenText(makerNameLine), LineEnd::yes);
  for (const char* line : contactLines) console.printText(Channel::screen, screenText(line), LineEnd::yes);
  separatorLine(session);
  if (!errorLine.empty()) {
    console.setColour(errorLineColour);
    // Printed without screenText: the line must already be in the screen's character set, as
    // errorExitLine builds it.
    console.printText(Channel::screen, errorLine, LineEnd::yes);
    console.setColour(session.colours[ColourSlot::text]);
  }
  // Any key goes on (Q too); F1 and "?" show this first.
  static constexpr std::array<Key, 2> offered = {Key::typed(13), helpKey};
  // Showing the help puts this page back as it was, so the loop only waits again and prints
  // nothing anew.
  static constexpr std::array<HelpRow, 1> help = {{{screenTextLater("jede andere"), screenTextLater("weiter zu Menü 1")}}};
  while (isHelpKey(console.waitKey(offered))) showHelp(session, screenTextLater("Die Tasten der Info-Seite:"), help);
}

std::string errorExitLine(const ConsoleError& error) {
  // Error 53 gives "ERROR: ", the message, then " (Fehler 53)"; a subject, if there is one,
  // follows after a blank.
  std::string line = screenText("ERROR: ") + error.message() +
                     substitute(screenText(" (Fehler %s)"), {std::to_string(error.number())});
  if (!error.subject().empty()) line += " " + error.subject();
  return line;
}

void quitConfirmation(Session& session) {
  // Unsaved input changes only the wording; the answer is handled the same way in both cases.
  const std::string question = session.unsavedInput
                                    ? screenText("Daten nicht gespeichert - wirklich beenden ? j/n ")
                                    : screenText("wirklich beenden ? j/n ");
  session.console.printText(Channel::screen, question, LineEnd::yes);
  if (yesNoAnswer(session, {screenTextLater("Die Tasten der Frage vor dem Beenden:"), screenTextLater("beenden"),
                            screenTextLater("nicht beenden, weiter zur Info-Seite")})) {
    session.console.terminate();
  }
  // Reached when the answer is no; without an error line the page leaves out the red row.
  infoScreen(session);
}

}  // namespace lumaret
