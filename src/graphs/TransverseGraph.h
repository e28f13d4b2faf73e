#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The transverse aberration graph: entry "5" of the evaluation menu, with the
// c1 keys.
void showTransverseGraph(Session& session);

}  // namespace lumaret
