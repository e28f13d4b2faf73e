#include "evaluation/Wavefront.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "evaluation/Arithmetic.h"

namespace lumaret {

void integrateWavefront(const TestRecord& test, Evaluation& evaluation, int zone) {
  const double width = test.zoneEdge[zone] - test.zoneEdge[zone - 1];
  evaluation.wavefront[zone] = checked(evaluation.wavefront[zone - 1] + width * evaluation.slopeAngle[zone]);
}

namespace {

// The errors of the candidate A · r² + B at the edges 0 … n and its score;
// with `Store` the reference and the errors go into the evaluation as well.
// The search over all pairs scores without storing: the same arithmetic and
// the same checks, so the same score and the same errors.
template <bool Store>
ParabolaScore scoreEdges(const TestRecord& test, std::conditional_t<Store, Evaluation&, const Evaluation&> evaluation,
                         double a, double b) {
  const int n = zoneCountOf(test);
  // hi only grows from 0 and lo only falls from 0, so "error > 0 and above hi"
  // is "above hi": taken without branches, as the signs of the errors follow
  // no pattern a branch predictor could learn.
  double hi = 0;
  double lo = 0;
  for (int k = 0; k <= n; ++k) {
    const double r = test.zoneEdge[k];
    const double reference = checked(a * (r * r) + b);
    const double error = checked(reference - evaluation.wavefront[k]);
    if constexpr (Store) {
      evaluation.referenceParabola[k] = reference;
      evaluation.wavefrontError[k] = error;
    }
    hi = error > hi ? error : hi;
    lo = error < lo ? error : lo;
  }
  ParabolaScore score;
  score.peakToValley = std::fabs(hi) + std::fabs(lo);
  // A parabola that leaves no error at all is the best possible candidate.
  score.figure = score.peakToValley > 0 ? testWavelength / score.peakToValley
                                        : std::numeric_limits<double>::infinity();
  return score;
}

}  // namespace

ParabolaScore scoreParabola(const TestRecord& test, const Evaluation& evaluation, double a, double b) {
  return scoreEdges<false>(test, evaluation, a, b);
}

ParabolaScore placeReferenceParabola(const TestRecord& test, Evaluation& evaluation, double a, double b) {
  const ParabolaScore score = scoreEdges<true>(test, evaluation, a, b);
  evaluation.parabolaA = a;
  evaluation.parabolaB = b;
  return score;
}

void fitReferenceParabola(const TestRecord& test, Evaluation& evaluation) {
  const int n = zoneCountOf(test);
  const auto& r = test.zoneEdge;
  const auto& w = evaluation.wavefront;
  double bestA = 0;
  double bestB = 0;
  double best = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 0; j < i; ++j) {
      const double denominator = r[j] * r[j] - r[i] * r[i];
      if (denominator == 0) continue;
      const double a = checked((w[j] - w[i]) / denominator);
      const double b = checked(w[i] - a * (r[i] * r[i]));
      const double figure = scoreParabola(test, evaluation, a, b).figure;
      if (figure >= best) {
        best = figure;
        bestA = a;
        bestB = b;
      }
    }
  }

  const ParabolaScore chosen = placeReferenceParabola(test, evaluation, bestA, bestB);
  evaluation.wavefrontErrorMeasurable = chosen.peakToValley >= minimumMeasurablePeakToValley;
  evaluation.wavefrontFigure = evaluation.wavefrontErrorMeasurable ? chosen.figure : 0;
}

}  // namespace lumaret
