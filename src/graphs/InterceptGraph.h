#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The focal intercept graph: entry "3" of the evaluation menu. Draws the
// reading less c1 against the band of the ideal reading, and steps c1 with
// the cursor keys until another key leaves.
void showInterceptGraph(Session& session);

}  // namespace lumaret
