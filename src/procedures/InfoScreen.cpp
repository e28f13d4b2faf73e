#include "procedures/InfoScreen.h"

#include <string>

#include "base/Cp437.h"
#include "base/Version.h"
#include "procedures/SeparatorLine.h"

namespace lumaret {

void infoScreen(Session& session) {
  Console& console = session.console;
  console.clearScreen();
  separatorLine(session);
  console.setColour(session.record.colours[ColourSlot::text]);
  console.printText(Channel::screen, programTitle(), LineEnd::yes);
  console.printText(Channel::screen, cp437(makerNameLine), LineEnd::yes);
  for (const char* line : contactLines) console.printText(Channel::screen, cp437(line), LineEnd::yes);
  separatorLine(session);
  (void)console.waitKey();
}

void quitConfirmation(Session& session) {
  session.console.printText(Channel::screen, "wirklich beenden ? j/n ", LineEnd::yes);
  const std::string key = session.console.waitKey();
  if (Console::upperCase(key) == "J") session.console.terminate();
  infoScreen(session);
}

}  // namespace lumaret
