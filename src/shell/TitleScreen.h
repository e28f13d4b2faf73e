#pragma once

#include "procedures/Session.h"

namespace lumaret {

// Start-up: the screen mode, the colour slots, the start reset of the record,
// the title box with its lines and the key wait at row 20 (Q ends the program).
void showTitleScreen(Session& session);

}  // namespace lumaret
