#include "evaluation/Wavefront.h"

#include <cmath>
#include <limits>

#include "evaluation/Arithmetic.h"
#include "evaluation/Evaluation.h"

namespace lumaret {

void integrateWavefront(TestRecord& record, int zone) {
  const double width = record.zoneEdge[zone] - record.zoneEdge[zone - 1];
  record.wavefront[zone] = checked(record.wavefront[zone - 1] + width * record.slopeAngle[zone]);
}

ParabolaScore scoreParabola(TestRecord& record, double a, double b) {
  const int n = zoneCountOf(record);
  double hi = 0;
  double lo = 0;
  for (int k = 0; k <= n; ++k) {
    const double r = record.zoneEdge[k];
    const double reference = checked(a * (r * r) + b);
    record.referenceParabola[k] = reference;
    const double error = checked(reference - record.wavefront[k]);
    record.wavefrontError[k] = error;
    if (error > 0 && error > hi) hi = error;
    if (error < 0 && error < lo) lo = error;
  }
  ParabolaScore score;
  score.peakToValley = std::fabs(hi) + std::fabs(lo);
  // A parabola that leaves no error at all is the best possible candidate.
  score.figure = score.peakToValley > 0 ? testWavelength / score.peakToValley
                                        : std::numeric_limits<double>::infinity();
  return score;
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
      const double figure = scoreParabola(record, a, b).figure;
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
