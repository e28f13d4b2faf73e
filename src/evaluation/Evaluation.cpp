/*
 * Takes a test through c1 balancing, the zone pass and the parabola fit, passing one Evaluation by
 * value from stage to stage. The fit reads the wavefront the full zone pass leaves, so that order
 * is fixed.
 */
#include "evaluation/Evaluation.h"

#include <utility>

#include "base/ScreenText.h"

#include "evaluation/BalancingWindow.h"
#include "evaluation/Wavefront.h"
#include "evaluation/ZoneReduction.h"

namespace lumaret {

// Each stage builds a value of its own and hands it back only when it has
// succeeded, so an arithmetic error leaves the caller's evaluation as it was.

Evaluation evaluateZones(const TestRecord& test) {
  Evaluation evaluation;
  evaluation.airyRadius = airyRadiusOf(test);
  // Stands if no balancing runs; the end then stays at its default, kept, which counts as
  // converged.
  evaluation.c1 = test.c1.value;
  if (test.c1.balances()) {
    const Balancing balancing = balanceC1(test, maximumBalancingSteps);
    evaluation.c1 = balancing.c1;
    evaluation.balancing = balancing.end;
    evaluation.balancingSteps = balancing.steps;
    // Stops before the zone pass, since a diverged c1 may not be finite.
    if (!evaluation.converged()) return evaluation;
  }
  reduceZones(test, evaluation, ZonePass::full);
  return evaluation;
}

Evaluation withReferenceParabola(const TestRecord& test, Evaluation zones) {
  fitReferenceParabola(test, zones);
  return zones;
}

Evaluation evaluate(const TestRecord& test) {
  Evaluation evaluation = evaluateZones(test);
  if (!evaluation.converged()) return evaluation;
  return withReferenceParabola(test, std::move(evaluation));
}

Evaluation recomputeZones(const TestRecord& test, Evaluation previous) {
  previous.airyRadius = airyRadiusOf(test);
  // The balancing end and step count stay those of `previous`, so converged() still reports the
  // earlier outcome.
  previous.c1 = test.c1.value;
  reduceZones(test, previous, ZonePass::recompute);
  return previous;
}

BalancingNotConverged::BalancingNotConverged()
    : ConsoleError(ErrorNumber::overflow, screenText("c1-Abgleich konvergiert nicht")) {}

void requireConverged(const Evaluation& evaluation) {
  // Stalled, diverged and stepLimit all throw.
  if (!evaluation.converged()) throw BalancingNotConverged();
}

}  // namespace lumaret
