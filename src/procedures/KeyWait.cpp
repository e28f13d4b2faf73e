/*
 * Turns raw key presses into decisions, looping so that a help key never reaches the caller as an
 * answer. A quit with unsaved input passes through unsavedInputMayGo, which in turn asks its
 * question with yesNoAnswer from here.
 */
#include "procedures/KeyWait.h"

#include <string>

#include "procedures/UnsavedInput.h"
#include "base/ScreenText.h"

namespace lumaret {

void keyWait(Session& session, KeyWaitHelp help) {
  static constexpr std::array<Key, 3> offered = {Key::typed(13), Key::typed('q'), helpKey};
  const std::array<HelpRow, 2> rows = {{
      {"Q", screenTextLater("beenden")},
      {screenTextLater("jede andere"), help.onward},
  }};
  for (;;) {
    const Key key = session.console.waitKey(offered);
    if (isHelpKey(key)) {
      showHelp(session, help.heading, rows);
      continue;
    }
    if (!key.isLetter('Q')) return;
    // A refused quit stays in the loop; returning would make the caller go on as if another key
    // had been pressed.
    if (unsavedInputMayGo(session, screenTextLater("beenden"))) session.console.terminate();
  }
}

// types() is tested first, so character() is read only from a key that types something.
bool answersYes(Key key) { return key.types() && isYesKey(std::string(1, key.character())); }

std::array<Key, 3> yesNoKeys() {
  return {Key::typed(screenLanguageIsGerman() ? 'j' : 'y'), Key::typed('n'), helpKey};
}

bool yesNoAnswer(Session& session, YesNoHelp help) {
  // The English screens take Y beside J: their key column says so.
  const std::array<HelpRow, 2> rows = {{
      {screenTextLater("J"), help.yes},
      {screenTextLater("N, andere"), help.no},
  }};
  for (;;) {
    const Key key = session.console.waitKey(yesNoKeys());
    if (!isHelpKey(key)) return answersYes(key);
    showHelp(session, help.heading, rows);
  }
}

}  // namespace lumaret
