#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The test report on the screen: entry "(1)" of the evaluation menu.
void showTestReport(Session& session);

}  // namespace lumaret
