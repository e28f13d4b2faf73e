#include "graphs/Graphs.h"

namespace lumaret {

// FIXME: placeholders that return at once until the diagrams are written.
void showInterceptGraph(Session&) {}
void showLongitudinalGraph(Session&) {}
void showTransverseGraph(Session&) {}
void showWavefrontErrorGraph(Session&) {}
void showWavefrontGraph(Session&) {}

}  // namespace lumaret
