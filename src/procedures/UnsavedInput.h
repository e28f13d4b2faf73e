#pragma once

#include <string_view>

#include "procedures/Session.h"

namespace lumaret {

// Whether an action that would drop the test in force may go on. True at once,
// with nothing shown, when nothing is unsaved. Otherwise asks "Daten nicht
// gespeichert - trotzdem <action>? j/n" on the cursor's row, over what the
// screen shows, and waits for a key: true for J or j (Y too on English
// screens); F1 and "?" show the keys of the question first. The screen and the
// cursor are put back as they were either way. `action` is code page 437.
bool unsavedInputMayGo(Session& session, std::string_view action);

}  // namespace lumaret
