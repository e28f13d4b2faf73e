#include "shell/Shell.h"

#include <string>

#include "shell/SharedProcedures.h"

namespace lumaret {

// FIXME: placeholder: only the title screen and a key until the shell is written.
void runShell(Console& console) {
  TestRecord record;
  record.colours.setStartValues();
  Session session{console, record};
  console.setScreenMode();
  console.clearScreen();
  console.printText(Channel::screen, std::string("Lumaret ") + versionText, LineEnd::yes);
  keyWait(session);
  console.terminate();
}

}  // namespace lumaret
