#include "evaluation/C1Entry.h"

namespace lumaret {

// FIXME: placeholder until the c1 entry is written.
void enterC1(Session&) {}

}  // namespace lumaret
