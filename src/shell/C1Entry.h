#pragma once

#include "procedures/Session.h"

namespace lumaret {

// Entry "(7)" of the evaluation menu: c1 typed by hand, then the evaluation.
void enterC1(Session& session);

}  // namespace lumaret
