#include "procedures/KeyWait.h"

#include <string>

#include "procedures/UnsavedInput.h"
#include "base/ScreenText.h"

namespace lumaret {

void keyWait(Session& session) {
  for (;;) {
    const std::string key = session.console.waitKey();
    if (Console::upperCase(key) != "Q") return;
    if (unsavedInputMayGo(session, screenTextLater("beenden"))) session.console.terminate();
  }
}

}  // namespace lumaret
