/*
 * Evaluates in two stages, the zones and then the reference parabola, and stores the session's
 * results between them.
 */
#include "procedures/Session.h"

#include <utility>

namespace lumaret {

void evaluateTest(Session& session) {
  Evaluation zones = evaluateZones(session.record);
  // Must precede the writes below, so that a throw leaves c1 and the evaluation untouched.
  requireConverged(zones);
  session.record.c1 = C1Choice::keep(zones.c1);
  // The fit of the last evaluation stands until the new one has succeeded.
  const Evaluation& previous = session.evaluation;
  zones.referenceParabola = previous.referenceParabola;
  zones.wavefrontError = previous.wavefrontError;
  zones.parabolaA = previous.parabolaA;
  zones.parabolaB = previous.parabolaB;
  zones.wavefrontFigure = previous.wavefrontFigure;
  zones.wavefrontErrorMeasurable = previous.wavefrontErrorMeasurable;
  // Stored before the fit: if withReferenceParabola throws, this copy stands.
  session.evaluation = zones;
  session.evaluation = withReferenceParabola(session.record, std::move(zones));
}

void recomputeTestZones(Session& session) {
  session.evaluation = recomputeZones(session.record, session.evaluation);
}

}  // namespace lumaret
