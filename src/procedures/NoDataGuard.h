#pragma once

#include "procedures/Session.h"

namespace lumaret {

// When dataValid is false: the no-data message, a beep, the key wait, then the
// jump to the restart point (throws NoDataRestart). Otherwise nothing.
void noDataGuard(Session& session);

// The evaluation as every output runs it: the no-data guard, then evaluateTest.
void evaluateGuarded(Session& session);

}  // namespace lumaret
