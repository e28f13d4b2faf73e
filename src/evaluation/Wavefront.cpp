#include "evaluation/Wavefront.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "evaluation/Arithmetic.h"
#include "evaluation/Evaluation.h"

namespace lumaret {

void integrateWavefront(TestRecord& record, int zone) {
  const double width = record.zoneEdge[zone] - record.zoneEdge[zone - 1];
  record.wavefront[zone] = checked(record.wavefront[zone - 1] + width * record.slopeAngle[zone]);
}

namespace {

// The errors of the candidate A · r² + B at the edges 0 … n and its score;
// with `Store` the reference and the errors go into the record as well. The
// search over all pairs scores without storing: the same arithmetic and the
// same checks, so the same score and the same errors.
template <bool Store>
ParabolaScore scoreEdges(std::conditional_t<Store, TestRecord&, const TestRecord&> record, int n, double a,
                         double b) {
  // hi only grows from 0 and lo only falls from 0, so "error > 0 and above hi"
  // is "above hi": taken without branches, as the signs of the errors follow
  // no pattern a branch predictor could learn.
  double hi = 0;
  double lo = 0;
  for (int k = 0; k <= n; ++k) {
    const double r = record.zoneEdge[k];
    const double reference = checked(a * (r * r) + b);
    const double error = checked(reference - record.wavefront[k]);
    if constexpr (Store) {
      record.referenceParabola[k] = reference;
      record.wavefrontError[k] = error;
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

ParabolaScore scoreParabola(TestRecord& record, double a, double b) {
  return scoreEdges<true>(record, zoneCountOf(record), a, b);
}

void fitReferenceParabola(TestRecord& record) {
  const int n = zoneCountOf(record);
  const auto& r = record.zoneEdge;
  const auto& w = record.wavefront;
  double bestA = 0;
  double bestB = 0;
  double best = 0;
  for (int i = 1; i <= n; ++i) {
    for (int j = 0; j < i; ++j) {
      const double denominator = r[j] * r[j] - r[i] * r[i];
      if (denominator == 0) continue;
      const double a = checked((w[j] - w[i]) / denominator);
      const double b = checked(w[i] - a * (r[i] * r[i]));
      const double figure = scoreEdges<false>(record, n, a, b).figure;
      if (figure >= best) {
        best = figure;
        bestA = a;
        bestB = b;
      }
    }
  }

  const ParabolaScore chosen = scoreParabola(record, bestA, bestB);
  record.parabolaA = bestA;
  record.parabolaB = bestB;
  record.wavefrontErrorMeasurable = chosen.peakToValley >= minimumMeasurablePeakToValley;
  record.wavefrontFigure = record.wavefrontErrorMeasurable ? chosen.figure : 0;
}

}  // namespace lumaret
