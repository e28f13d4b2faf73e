#pragma once

#include "procedures/Session.h"

namespace lumaret {

// Waits for a key; Q or q ends the program (throws ProgramEnd). While the test
// holds unsaved input, Q asks first (unsavedInputMayGo) and any answer but J
// goes on waiting.
void keyWait(Session& session);

}  // namespace lumaret
