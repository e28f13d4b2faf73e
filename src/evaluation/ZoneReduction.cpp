#include "evaluation/ZoneReduction.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "evaluation/Arithmetic.h"
#include "evaluation/Wavefront.h"

namespace lumaret {

namespace {

struct BalancingResult {
  double c1 = 0;
  std::int64_t steps = 0;
};

// The balancing iteration without the stores of the zone pass. Each step needs
// only the largest and the smallest transverse aberration; since
// TA · 1000 = ((d − c1) · H / 2R) · 1000 is a monotone function of the product
// (d − c1) · H, the extremes are picked on that product and only those two are
// carried through the division. Every operation that reaches c1 is the one the
// zone pass performs, in the same order, so c1 comes out bit for bit the same.
BalancingResult runBalancing(const TestRecord& record, std::int64_t stepLimit) {
  const int n = zoneCountOf(record);
  const double radius = record.radiusOfCurvature;
  requireNonZero(radius);

  std::array<double, maxZones> deviation{};  // d = M − H² / R, fixed during the balancing
  std::array<double, maxZones> meanRadius{};
  for (int k = 1; k <= n; ++k) {
    const double h = record.zoneMeanRadius[k];
    requireNonZero(h);  // the zone pass divides by H for the tolerance
    const double ideal = checked(h * h / radius);
    deviation[k - 1] = checked(record.meanReading[k] - ideal);
    meanRadius[k - 1] = h;
  }

  const double twoR = 2 * radius;
  constexpr double infinity = std::numeric_limits<double>::infinity();
  double c1 = checked(record.c1);
  for (std::int64_t step = 0;; ++step) {
    double productMax = -infinity;
    double productMin = infinity;
    for (int i = 0; i < n; ++i) {
      const double product = (deviation[i] - c1) * meanRadius[i];
      productMax = product > productMax ? product : productMax;
      productMin = product < productMin ? product : productMin;
    }
    // A negative R (possible only in a loaded file) turns the order round.
    if (twoR < 0) std::swap(productMax, productMin);

    double hi = balanceStartMaximum;
    double lo = balanceStartMinimum;
    const double vMax = productMax / twoR * micrometresPerMillimetre;
    const double vMin = productMin / twoR * micrometresPerMillimetre;
    if (vMax > hi) hi = vMax;
    if (vMin < lo) lo = vMin;
    const double sum = hi + lo;
    if (!(std::fabs(sum) >= balanceThreshold)) return {c1, step};

    if (step >= stepLimit) throw ConsoleError(overflowError);
    const double next = c1 + sum / balanceStepDivisor;
    // A c1 that no longer changes would repeat the same step for ever.
    if (!std::isfinite(next) || next == c1) throw ConsoleError(overflowError);
    c1 = next;
  }
}

}  // namespace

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
  record.c1 = runBalancing(record, stepLimit).c1;
}

std::int64_t balancingSteps(const TestRecord& record) { return runBalancing(record, maximumBalancingSteps).steps; }

}  // namespace lumaret
