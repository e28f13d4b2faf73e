#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The evaluation menu ("Menü 2"), drawn anew after every action. Returns to
// the main menu after entry "(8)" and after a quit confirmation answered
// other than J; the other ways out are the exceptions the shell catches.
void runEvaluationMenu(Session& session);

}  // namespace lumaret
