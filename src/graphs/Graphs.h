#pragma once

#include "procedures/SharedProcedures.h"

namespace lumaret {

// The five diagrams of the evaluation menu.
void showInterceptGraph(Session& session);       // "3"
void showLongitudinalGraph(Session& session);    // "4"
void showTransverseGraph(Session& session);      // "5"
void showWavefrontErrorGraph(Session& session);  // "6"
void showWavefrontGraph(Session& session);       // the degree sign, code 248

}  // namespace lumaret
