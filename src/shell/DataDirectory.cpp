#include "shell/DataDirectory.h"
#include "procedures/DataFileList.h"
#include "procedures/KeyWait.h"
#include "procedures/SeparatorLine.h"
#include "procedures/ErrorExit.h"

#include <string>

namespace lumaret {

void showFileList(Session& session) {
  session.console.clearScreen();
  listDataFiles(session);
  keyWait(session);
}

void changeDataDirectory(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  console.clearScreen();
  separatorLine(session);
  console.setColour(record.colours[ColourSlot::accent]);
  console.printText(Channel::screen, "Eingestellter Pfad: ");
  console.printText(Channel::screen, record.dataDirectory);
  // Unlike the start-up prompt this text has no leading blank.
  console.printText(Channel::screen, "- neuen Pfad eingeben,oder Return ", LineEnd::yes);
  separatorLine(session);
  console.setColour(record.colours[ColourSlot::accent]);
  const std::string answer = console.inputText("");
  // The empty answer is the way to leave without a change.
  if (answer.empty()) errorExit();
  record.dataDirectory = answer;
  console.changeDirectory(record.dataDirectory);
}

}  // namespace lumaret
