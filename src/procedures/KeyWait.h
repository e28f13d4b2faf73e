#pragma once

#include "procedures/Session.h"

namespace lumaret {

// Waits for a key; Q or q ends the program (throws ProgramEnd).
void keyWait(Session& session);

}  // namespace lumaret
