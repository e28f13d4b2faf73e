/*
 * Turns each zone's mean reading into its aberrations and, in the full pass, its slope and the
 * wavefront summed from the centre zone outwards. The pass reads c1 and the Airy radius from the
 * evaluation, so both must be set before it runs. reduceDrawZones repeats the same arithmetic for
 * changed readings, but stores the wavefront alone.
 */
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
    // The Airy radius is in µm and the rest in mm, hence the factor: radius of curvature 2000, h =
    // 50 and ro = 5 give 2 · 2000 · 5 / (1000 · 50) = 0.4 mm.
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
      // Needs the slope just stored and the wavefront at the edge before, so the zones must run in
      // ascending order.
      integrateWavefront(test, evaluation, k);
    }
  }
}

void reduceDrawZones(const TestRecord& test, const ZoneArray& idealReading, const ZoneArray& meanReading, double c1,
                     double airyRadius, ZoneArray& wavefront) {
  const int n = test.zoneCount;
  const double radius = test.radiusOfCurvature;
  const double ro = airyRadius;
  wavefront[0] = 0;
  for (int k = 1; k <= n; ++k) {
    // reduceZones's steps in its order; a value it checks and keeps that no
    // figure of a draw reads is only checked.
    const double h = test.zoneMeanRadius[k];
    const double m = meanReading[k];
    const double deviation = checked(m - idealReading[k]);
    checked(deviation * h / (2 * radius));
    const double longitudinal = checked(deviation - c1);
    checked(m - c1);
    const double transverse = checked(longitudinal * h / (2 * radius));
    checked(transverse * micrometresPerMillimetre / ro);
    const double slope = checked(-2 * transverse / radius);
    const double width = test.zoneEdge[k] - test.zoneEdge[k - 1];
    // The sum integrateWavefront makes, on the caller's array. Keep both in step, or a draw no
    // longer matches the full pass.
    wavefront[k] = checked(wavefront[k - 1] + width * slope);
  }
}

}  // namespace lumaret
