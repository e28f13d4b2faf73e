#pragma once

#include "procedures/Session.h"

namespace lumaret {

// Entry "(2)" of the main menu: a whole new test, geometry and readings.
void enterTestData(Session& session);

}  // namespace lumaret
