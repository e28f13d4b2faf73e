#include "evaluation/ZoneReduction.h"

#include "evaluation/Arithmetic.h"
#include "evaluation/Wavefront.h"

namespace lumaret {

double airyRadiusOf(const TestRecord& test) {
  requireNonZero(test.aperture);
  return checked(airyFactor * test.focalLength / test.aperture);
}

void reduceZones(const TestRecord& test, Evaluation& evaluation, ZonePass pass) {
  const int n = zoneCountOf(test);
  const double radius = test.radiusOfCurvature;
  const double ro = evaluation.airyRadius;
  const double c1 = evaluation.c1;
  requireNonZero(radius);

  for (int k = 1; k <= n; ++k) {
    const double h = test.zoneMeanRadius[k];
    const double m = test.meanReading[k];
    const double ideal = checked(h * h / radius);
    evaluation.idealReading[k] = ideal;
    const double deviation = checked(m - ideal);
    evaluation.readingDeviation[k] = deviation;
    evaluation.deviationTransverse[k] = checked(deviation * h / (2 * radius));
    const double longitudinal = checked(deviation - c1);
    evaluation.longitudinalAberration[k] = longitudinal;
    evaluation.readingMinusC1[k] = checked(m - c1);
    requireNonZero(h);
    const double tolerance = checked(2 * radius * ro / (micrometresPerMillimetre * h));
    evaluation.diffractionTolerance[k] = tolerance;
    if (pass == ZonePass::full) {
      evaluation.toleranceUpper[k] = checked(ideal + tolerance);
      evaluation.toleranceLower[k] = checked(ideal - tolerance);
    }
    const double transverse = checked(longitudinal * h / (2 * radius));
    evaluation.transverseAberration[k] = transverse;
    requireNonZero(ro);
    evaluation.transverseAberrationPerRo[k] = checked(transverse * micrometresPerMillimetre / ro);
    if (pass == ZonePass::full) {
      evaluation.slopeAngle[k] = checked(-2 * transverse / radius);
      integrateWavefront(test, evaluation, k);
    }
  }
}

}  // namespace lumaret
