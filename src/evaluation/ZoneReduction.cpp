#include "evaluation/ZoneReduction.h"

#include "evaluation/Arithmetic.h"
#include "evaluation/BalancingWindow.h"
#include "evaluation/Wavefront.h"

namespace lumaret {

void computeAiryRadius(TestRecord& record) {
  requireNonZero(record.aperture);
  record.airyRadius = checked(airyFactor * record.focalLength / record.aperture);
}

void reduceZones(TestRecord& record, ZonePass pass) {
  const int n = zoneCountOf(record);
  const double radius = record.radiusOfCurvature;
  const double ro = record.airyRadius;
  const double c1 = record.c1;
  requireNonZero(radius);

  for (int k = 1; k <= n; ++k) {
    const double h = record.zoneMeanRadius[k];
    const double m = record.meanReading[k];
    const double ideal = checked(h * h / radius);
    record.idealReading[k] = ideal;
    const double deviation = checked(m - ideal);
    record.readingDeviation[k] = deviation;
    record.deviationTransverse[k] = checked(deviation * h / (2 * radius));
    const double longitudinal = checked(deviation - c1);
    record.longitudinalAberration[k] = longitudinal;
    record.readingMinusC1[k] = checked(m - c1);
    requireNonZero(h);
    const double tolerance = checked(2 * radius * ro / (micrometresPerMillimetre * h));
    record.diffractionTolerance[k] = tolerance;
    if (pass == ZonePass::full) {
      record.toleranceUpper[k] = checked(ideal + tolerance);
      record.toleranceLower[k] = checked(ideal - tolerance);
    }
    const double transverse = checked(longitudinal * h / (2 * radius));
    record.transverseAberration[k] = transverse;
    if (pass != ZonePass::balancing) {
      requireNonZero(ro);
      record.transverseAberrationPerRo[k] = checked(transverse * micrometresPerMillimetre / ro);
    }
    if (pass == ZonePass::full) {
      record.slopeAngle[k] = checked(-2 * transverse / radius);
      integrateWavefront(record, k);
    }
  }
}

void balanceC1(TestRecord& record, std::int64_t stepLimit) {
  record.c1 = balanceByZoneWindows(record, stepLimit).c1;
}

std::int64_t balancingSteps(const TestRecord& record) {
  return balanceByZoneWindows(record, maximumBalancingSteps).steps;
}

}  // namespace lumaret
