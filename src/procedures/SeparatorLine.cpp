/*
 * Prints the separator and leaves the text colour set, whatever colour was in force before.
 */
#include "procedures/SeparatorLine.h"

namespace lumaret {

void separatorLine(Session& session) {
  session.console.setColour(separatorColour);
  session.console.printText(Channel::screen, separatorText, LineEnd::yes);
  session.console.setColour(session.colours[ColourSlot::text]);
}

}  // namespace lumaret
