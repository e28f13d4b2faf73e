#include "procedures/KeyWait.h"

#include <string>

#include "procedures/UnsavedInput.h"
#include "base/ScreenText.h"

namespace lumaret {

void keyWait(Session& session) {
  for (;;) {
    if (!session.console.waitKey().isLetter('Q')) return;
    if (unsavedInputMayGo(session, screenTextLater("beenden"))) session.console.terminate();
  }
}

bool answersYes(Key key) { return key.types() && isYesKey(std::string(1, key.character())); }

}  // namespace lumaret
