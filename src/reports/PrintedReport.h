#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The test report on the printer: entry "(9)" of the evaluation menu.
void printTestReport(Session& session);

}  // namespace lumaret
