// RMS and Strehl on the zone model: the wavefront linear within each zone, the
// error against a parabola quadratic there, integrated exactly with the weight
// r dr.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "evaluation/WavefrontStatistics.h"
#include "evaluation/Evaluation.h"
#include "support/EvaluatedTest.h"
#include "support/RecordBuilder.h"

namespace lumaret {
namespace {

constexpr double nm = 1e-6;  // mm

// The worked example of the reference parabola: edges 0, 20, 40 mm, slopes
// 1e-6 and -2e-6, so the wavefront is 0, 20, -20 nm at the edges and the
// report's parabola is A = -1.25e-8 /mm, B = 0 (through edges 0 and 2).
using Evaluated = testing::EvaluatedTest;

Evaluated twoZones() {
  Evaluated two = testing::wavefrontExample();
  two.evaluation.parabolaA = -1.25e-8;
  two.evaluation.parabolaB = 0;
  two.evaluation.wavefrontErrorMeasurable = true;
  return two;
}

// By hand, in x = r / 20 (0 … 2) and nm; the weight r dr becomes x dx (a factor
// that cancels), the total weight ∫x dx = 2.
//   w = 20x on 0 … 1 and 60 − 40x on 1 … 2; the report's parabola is −5x².
// Against the report's parabola, e = −5x² − 20x, then −5x² + 40x − 60:
//   ∫ e x dx = −95/12 − 185/12 = −70/3, mean −35/3;
//   ∫ e² x dx = 865/6 + 465/2 = 1130/3, mean square 565/3;
//   variance 565/3 − 1225/9 = 470/9, RMS = √(470/9) = 7.2265 nm.
// Least squares: in ρ = x² (even weight on 0 … 4, mean 2, ∫(ρ − 2)² x dx = 8/3),
//   ∫ (x² − 2) w x dx = −28/3 − 49/3 = −77/3, so A = −77/8 nm per x²
//   (−77/8 / 400 = −0.0240625 nm/mm²);
//   mean w = (20/3 − 10/3) / 2 = 5/3, so B = 5/3 + 2 · 77/8 = 251/12 nm;
//   ∫ w² x dx = 100 + 200, variance of w = 150 − 25/9 = 1325/9, of which
//   A² · (8/3) / 2 = 5929/48 is the parabola's, leaving 3413/144:
//   RMS = √(3413/144) = 4.8684 nm.
// Strehl = exp(−(2π · 4.8684 / 560)²) = exp(−0.0029838) = 0.997021.
TEST(WavefrontStatistics, TwoZonesByHand) {
  const Evaluated two = twoZones();
  const WavefrontStatistics statistics = wavefrontStatistics(two.test, two.evaluation);
  EXPECT_NEAR(statistics.rmsReport / nm, std::sqrt(470.0 / 9), 1e-9);
  EXPECT_NEAR(statistics.leastSquaresA, -77.0 / 8 / 400 * nm, 1e-20);
  EXPECT_NEAR(statistics.leastSquaresB / nm, 251.0 / 12, 1e-9);
  EXPECT_NEAR(statistics.rmsLeastSquares / nm, std::sqrt(3413.0 / 144), 1e-9);
  EXPECT_NEAR(statistics.strehl, 0.997021, 1e-6);
}

TEST(WavefrontStatistics, TheLeastSquaresParabolaIsTheSmallestRms) {
  const Evaluated two = twoZones();
  const Parabola fit = leastSquaresParabola(two.test, two.evaluation);
  const double best = rmsAgainstParabola(two.test, two.evaluation, fit.a, fit.b);
  // B only shifts the mean; any other A leaves more.
  EXPECT_DOUBLE_EQ(rmsAgainstParabola(two.test, two.evaluation, fit.a, fit.b + 7 * nm), best);
  for (const double change : {-1e-9, -1e-10, 1e-10, 1e-9}) {
    EXPECT_GT(rmsAgainstParabola(two.test, two.evaluation, fit.a + change, fit.b), best) << change;
  }
}

// Readings of a perfect paraboloid evaluated with a c1 off the balanced one:
// a pure focus term, so the wavefront at the edges is itself a parabola in r.
TEST(WavefrontStatistics, AParabolicWavefrontHasNoError) {
  TestRecord record = testing::validTest(200, 1000, {10, 35, 60, 80, 100});
  for (int k = 1; k <= 4; ++k) {
    record.meanReading[k] = record.zoneMeanRadius[k] * record.zoneMeanRadius[k] / 2000;
  }
  record.c1 = C1Choice::keep(0.3);
  const Evaluation evaluation = evaluate(record);
  ASSERT_GT(std::abs(evaluation.wavefront[4]), 100 * nm);  // a real focus term

  const WavefrontStatistics statistics = wavefrontStatistics(record, evaluation);
  EXPECT_EQ(statistics.rmsReport, 0);
  EXPECT_EQ(statistics.rmsLeastSquares, 0);
  EXPECT_EQ(statistics.strehl, 1);
  // The least-squares parabola finds the focus term, c1 / (2R²) per mm², to
  // within the sag of the straight pieces between the edges (here 0.6 %).
  const double focus = 0.3 / (2 * 2000.0 * 2000.0);
  EXPECT_NEAR(statistics.leastSquaresA, focus, 0.01 * focus);
}

TEST(WavefrontStatistics, OneZoneHasNoError) {
  Evaluated one = twoZones();
  one.test.zoneCount = 1;
  const WavefrontStatistics statistics = wavefrontStatistics(one.test, one.evaluation);
  EXPECT_EQ(statistics.rmsReport, 0);
  EXPECT_EQ(statistics.rmsLeastSquares, 0);
  EXPECT_EQ(statistics.strehl, 1);
}

TEST(WavefrontStatistics, EdgesThatDoNotRiseAreRefused) {
  Evaluated equal = twoZones();
  equal.test.zoneEdge[2] = 20;
  Evaluated falling = twoZones();
  falling.test.zoneEdge[2] = 10;
  Evaluated negative = twoZones();
  negative.test.zoneEdge[0] = -5;
  for (const Evaluated& two : {equal, falling, negative}) {
    EXPECT_THROW(wavefrontStatistics(two.test, two.evaluation), std::domain_error);
  }
}

TEST(WavefrontStatistics, StrehlRatio) {
  EXPECT_EQ(strehlRatio(0), 1);
  // λ / 14, the diffraction limit of Maréchal: exp(−(2π/14)²) = exp(−0.201420)
  // = 0.817569.
  EXPECT_NEAR(strehlRatio(testWavelength / 14), 0.817569, 1e-6);
}

}  // namespace
}  // namespace lumaret
