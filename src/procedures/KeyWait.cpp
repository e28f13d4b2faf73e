#include "procedures/KeyWait.h"

#include <string>

#include "procedures/UnsavedInput.h"
#include "base/ScreenText.h"

namespace lumaret {

void keyWait(Session& session, std::string_view heading, std::span<const HelpRow> help) {
  for (;;) {
    const Key key = session.console.waitKey();
    if (!help.empty() && isHelpKey(key)) {
      showHelp(session, heading, help);
      continue;
    }
    if (!key.isLetter('Q')) return;
    if (unsavedInputMayGo(session, screenTextLater("beenden"))) session.console.terminate();
  }
}

bool answersYes(Key key) { return key.types() && isYesKey(std::string(1, key.character())); }

}  // namespace lumaret
