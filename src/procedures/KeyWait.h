#pragma once

#include "console/Key.h"
#include "procedures/Session.h"

namespace lumaret {

// Waits for a key; Q or q ends the program (throws ProgramEnd). While the test
// holds unsaved input, Q asks first (unsavedInputMayGo) and any answer but J
// goes on waiting.
void keyWait(Session& session);

// Whether `key` answers a j/n question with yes: J in either case, and Y too
// on English screens.
bool answersYes(Key key);

}  // namespace lumaret
