#include "evaluation/Evaluation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "base/ControlFlow.h"
#include "evaluation/LiteralBalancing.h"
#include "evaluation/Wavefront.h"
#include "evaluation/ZoneReduction.h"
#include "support/RaisedError.h"
#include "support/RecordBuilder.h"

namespace lumaret {
namespace {

using testing::validTest;

// Readings of a paraboloid of the record's R, offset by `offset` mm, plus a
// zonal error of `bump` mm at every third zone.
void readParaboloid(TestRecord& record, double offset, double bump = 0) {
  for (int k = 1; k <= record.zoneCount; ++k) {
    const double h = record.zoneMeanRadius[k];
    record.meanReading[k] = h * h / record.radiusOfCurvature + offset + (k % 3 == 0 ? bump : 0);
  }
}

// A 200 mm f/5 mirror in twelve zones of equal width, slightly undercorrected.
TestRecord typicalTwelveZones() {
  TestRecord record = validTest(200, 1000, {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 100},
                               {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  for (int k = 1; k <= 12; ++k) {
    const double h = record.zoneMeanRadius[k];
    record.meanReading[k] = 0.85 * h * h / 2000 + 12.3 + 0.002 * std::sin(k);
  }
  return record;
}

// The slowest geometry valid data allow: R = 10000 mm and zones of a few µm
// mean radius, read 100 mm away from the paraboloid.
TestRecord slowestValidTest(int zones) {
  TestRecord record = validTest(100, 5000, {0}, {});
  record.zoneCount = zones;
  for (int k = 1; k <= zones; ++k) record.zoneEdge[k] = 0.0054 * k / zones;
  for (int k = 1; k <= zones; ++k) {
    record.zoneMeanRadius[k] = (record.zoneEdge[k - 1] + record.zoneEdge[k]) / 2;
    record.meanReading[k] = 100 + 0.01 * k;
  }
  return record;
}

// The balancing exactly as the algorithm is written (the reference loop);
// `firstSum` receives S of the first round.
double balanceLiterally(TestRecord record, double* firstSum = nullptr) {
  const LiteralBalancing literal = balanceC1Literally(record);
  if (firstSum != nullptr) *firstSum = literal.firstSum;
  return literal.c1;
}

double balanced(TestRecord record) {
  computeAiryRadius(record);
  balanceC1(record);
  return record.c1;
}

// The error number `operation` raises on `record` (0: none).
int errorOf(void (*operation)(TestRecord&), TestRecord& record) {
  return testing::errorOf([&] { operation(record); });
}

TEST(ZoneReduction, WorkedExampleToThePrintedDigits) {
  TestRecord record = validTest(200, 1000, {40, 60}, {1.40});
  record.c1 = 0.10;
  record.c1Balanced = true;
  evaluate(record);

  EXPECT_EQ(record.c1, 0.10);
  EXPECT_NEAR(record.airyRadius, 3.416, 1e-8);
  EXPECT_DOUBLE_EQ(record.idealReading[1], 1.25);
  EXPECT_NEAR(record.longitudinalAberration[1], 0.05, 1e-12);
  EXPECT_NEAR(record.readingMinusC1[1], 1.30, 1e-12);
  EXPECT_NEAR(record.diffractionTolerance[1], 0.27328, 1e-8);
  EXPECT_NEAR(record.toleranceUpper[1], 1.25 + 0.27328, 1e-8);
  EXPECT_NEAR(record.toleranceLower[1], 1.25 - 0.27328, 1e-8);
  EXPECT_NEAR(record.transverseAberration[1] * 1000, 0.625, 1e-9);
  EXPECT_NEAR(record.transverseAberrationPerRo[1], 0.18296, 5e-6);
  EXPECT_NEAR(record.slopeAngle[1] * 1e7, -6.250, 1e-9);
  EXPECT_NEAR(record.deviationTransverse[1], 0.15 * 50 / 4000, 1e-15);
  EXPECT_NEAR(record.wavefront[1], 20 * -6.25e-7, 1e-18);
}

TEST(ZoneReduction, BalancedC1IsKeptAsEntered) {
  TestRecord record = typicalTwelveZones();
  record.c1 = 7.123456789;
  record.c1Balanced = true;
  evaluate(record);
  EXPECT_EQ(record.c1, 7.123456789);
  for (int k = 1; k <= 12; ++k) {
    const double h = record.zoneMeanRadius[k];
    EXPECT_EQ(record.longitudinalAberration[k], record.meanReading[k] - h * h / 2000 - 7.123456789);
  }
}

TEST(ZoneReduction, BalancingSetsTheFlagAndCentresTheTransverseAberrations) {
  TestRecord record = typicalTwelveZones();
  evaluate(record);
  EXPECT_TRUE(record.c1Balanced);
  double hi = -1e300;
  double lo = 1e300;
  for (int k = 1; k <= 12; ++k) {
    hi = std::max(hi, record.transverseAberration[k] * 1000);
    lo = std::min(lo, record.transverseAberration[k] * 1000);
  }
  EXPECT_GT(hi, 0.1);
  EXPECT_LT(std::fabs(hi + lo), 0.01);

  // The next evaluation keeps that c1.
  const double c1 = record.c1;
  evaluate(record);
  EXPECT_EQ(record.c1, c1);
}

TEST(ZoneReduction, ParaboloidWithOffsetBalancesToTheOffset) {
  TestRecord record = validTest(250, 1250, {10, 30, 50, 70, 90, 110, 125}, {0, 0, 0, 0, 0, 0});
  readParaboloid(record, 3.7);
  evaluate(record);
  // |S| < 0.01 µm leaves c1 within 0.01 µm · 2R / (1000 · H) of the offset.
  EXPECT_NEAR(record.c1, 3.7, 0.01 * 2500 / (1000 * 20.0));
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NEAR(record.longitudinalAberration[k], 0, 2.5e-3);
    EXPECT_LT(std::fabs(record.transverseAberration[k] * 1000), 0.01);
  }
  // What is left is a pure focus term: the wavefront is a parabola in r and no
  // error is measurable.
  EXPECT_FALSE(record.wavefrontErrorMeasurable);
  EXPECT_EQ(record.wavefrontFigure, 0);
}

TEST(ZoneReduction, FirstStepFollowsTheSignOfTheAberrations) {
  // All transverse aberrations negative: hi stays 1e-32, S is the most negative
  // value, and c1 goes down.
  TestRecord negative = validTest(200, 1000, {20, 50, 80, 100}, {-2.0, -1.0, -3.0});
  double sum = 0;
  const double c1Negative = balanceLiterally(negative, &sum);
  computeAiryRadius(negative);
  reduceZones(negative, ZonePass::balancing);
  const double most = std::min({negative.transverseAberration[1], negative.transverseAberration[2],
                                negative.transverseAberration[3]});
  EXPECT_EQ(sum, most * 1000 + 1e-32);
  EXPECT_LT(c1Negative, 0);

  // All positive: S is the largest plus the smallest, and c1 goes up.
  TestRecord positive = validTest(200, 1000, {20, 50, 80, 100}, {2.0, 4.0, 3.0});
  const double c1Positive = balanceLiterally(positive, &sum);
  computeAiryRadius(positive);
  reduceZones(positive, ZonePass::balancing);
  const auto& ta = positive.transverseAberration;
  EXPECT_EQ(sum, std::max({ta[1], ta[2], ta[3]}) * 1000 + std::min({ta[1], ta[2], ta[3]}) * 1000);
  EXPECT_GT(c1Positive, 0);

  EXPECT_EQ(std::bit_cast<std::uint64_t>(balanced(negative)), std::bit_cast<std::uint64_t>(c1Negative));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(balanced(positive)), std::bit_cast<std::uint64_t>(c1Positive));
}

TEST(ZoneReduction, OneZoneEndsWithoutTransverseAberrationAndWithoutMeasurableError) {
  for (double reading : {5.0, -5.0}) {
    SCOPED_TRACE(reading);
    TestRecord record = validTest(150, 600, {30, 60}, {reading});
    record.c1 = 1;
    evaluate(record);
    const double h = 45;
    EXPECT_NEAR(record.c1, reading - h * h / 1200, 1e-3);
    EXPECT_LT(std::fabs(record.transverseAberration[1] * 1000), 0.01);
    EXPECT_FALSE(record.wavefrontErrorMeasurable);
    EXPECT_EQ(record.wavefrontFigure, 0);
    EXPECT_TRUE(std::isfinite(record.parabolaA));
    EXPECT_TRUE(std::isfinite(record.wavefrontError[0]) && std::isfinite(record.wavefrontError[1]));
  }
}

TEST(ZoneReduction, RecomputeZonesLeavesBandSlopeAndWavefrontAlone) {
  TestRecord record = typicalTwelveZones();
  record.zoneMeanRadius[13] = 99;  // beyond n: never read nor written
  record.transverseAberration[13] = -7;
  evaluate(record);
  const TestRecord before = record;

  record.c1 += 0.05;
  recomputeZones(record);
  EXPECT_TRUE(record.c1Balanced);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_NE(record.longitudinalAberration[k], before.longitudinalAberration[k]);
    EXPECT_NE(record.readingMinusC1[k], before.readingMinusC1[k]);
    EXPECT_NE(record.transverseAberration[k], before.transverseAberration[k]);
    EXPECT_NE(record.transverseAberrationPerRo[k], before.transverseAberrationPerRo[k]);
    EXPECT_NEAR(record.longitudinalAberration[k], before.longitudinalAberration[k] - 0.05, 1e-12);
  }
  EXPECT_EQ(record.toleranceUpper, before.toleranceUpper);
  EXPECT_EQ(record.toleranceLower, before.toleranceLower);
  EXPECT_EQ(record.slopeAngle, before.slopeAngle);
  EXPECT_EQ(record.wavefront, before.wavefront);
  EXPECT_EQ(record.referenceParabola, before.referenceParabola);
  EXPECT_EQ(record.wavefrontError, before.wavefrontError);
  EXPECT_EQ(record.wavefrontFigure, before.wavefrontFigure);
  EXPECT_EQ(record.parabolaA, before.parabolaA);
  EXPECT_EQ(record.transverseAberration[13], -7);
}

TEST(ZoneReduction, BalancingPassSkipsAberrationPerRoSlopeAndBand) {
  TestRecord record = typicalTwelveZones();
  record.transverseAberrationPerRo.fill(-1);
  record.slopeAngle.fill(-1);
  record.toleranceUpper.fill(-1);
  record.wavefront.fill(0);
  computeAiryRadius(record);
  reduceZones(record, ZonePass::balancing);
  EXPECT_NE(record.transverseAberration[5], 0);
  EXPECT_EQ(record.transverseAberrationPerRo[5], -1);
  EXPECT_EQ(record.slopeAngle[5], -1);
  EXPECT_EQ(record.toleranceUpper[5], -1);
  EXPECT_EQ(record.wavefront[5], 0);
}

TEST(Balancing, FastLoopGivesTheLiteralC1BitForBit) {
  std::vector<TestRecord> cases = {typicalTwelveZones(), slowestValidTest(1), slowestValidTest(20),
                                   validTest(200, 1000, {20, 50, 80, 100}, {-2.0, -1.0, -3.0}),
                                   validTest(1000, 1001, {0, 100, 250, 400, 500}, {30, -20, 5, 0})};
  TestRecord startedElsewhere = typicalTwelveZones();
  startedElsewhere.c1 = -250;
  cases.push_back(startedElsewhere);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(balanced(cases[i])),
              std::bit_cast<std::uint64_t>(balanceLiterally(cases[i])));
    EXPECT_EQ(balancingSteps(cases[i]), balanceC1Literally(cases[i]).steps);
  }
}

// Many mirrors, zonal errors that hand the extremes from zone to zone while c1
// moves, starts on either side of the balanced c1, zones of either sign: the
// fast loop, which looks only at the zones that can hold an extreme, must land
// on the literal c1 every time.
TEST(Balancing, FastLoopMatchesTheLiteralC1OnManyMirrors) {
  std::mt19937_64 random(20261224);
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const int zones = 1 + i % maxZones;
    const double aperture = uniform(50, 500);
    TestRecord record = validTest(aperture, aperture * uniform(2, 12), {0}, {});
    record.zoneCount = zones;
    // Every tenth mirror has all its zones within a millimetre of the centre.
    const double rim = i % 10 == 0 ? uniform(0.01, 1) : aperture / 2;
    double edge = uniform(0, rim / 4);
    record.zoneEdge[0] = edge;
    for (int k = 1; k <= zones; ++k) {
      edge += uniform(0.2, 1) * (rim - record.zoneEdge[0]) / zones;
      record.zoneEdge[k] = edge;
      record.zoneMeanRadius[k] = (record.zoneEdge[k - 1] + edge) / 2;
      if (i % 7 == 3 || i % 7 == 5) record.zoneMeanRadius[k] = -record.zoneMeanRadius[k];
    }
    // Negative radii together with a negative R converge again.
    if (i % 7 == 5) record.radiusOfCurvature = -record.radiusOfCurvature;
    readParaboloid(record, rim < 1 ? uniform(-1, 1) : uniform(-30, 30));
    for (int k = 1; k <= zones; ++k) record.meanReading[k] += uniform(-0.5, 0.5) * (i % 3);
    record.c1 = rim < 1 ? uniform(-1, 1) : uniform(-40, 40);
    // Zones of negative radius with a positive R make the balancing diverge:
    // both ways must then end with the overflow.
    auto outcome = [&](double (*balance)(TestRecord)) -> std::uint64_t {
      try {
        return std::bit_cast<std::uint64_t>(balance(record));
      } catch (const ConsoleError& error) {
        return static_cast<std::uint64_t>(error.number());
      }
    };
    EXPECT_EQ(outcome(balanced), outcome([](TestRecord r) { return balanceLiterally(r); }));
  }
}

TEST(Balancing, SlowestValidGeometryStillConverges) {
  for (int zones : {1, 20}) {
    SCOPED_TRACE(zones);
    TestRecord record = slowestValidTest(zones);
    const std::int64_t steps = balancingSteps(record);
    EXPECT_GT(steps, 300'000);
    EXPECT_LT(steps * 100, maximumBalancingSteps);
    evaluate(record);
    // So small a zone is balanced long before c1 reaches the readings.
    EXPECT_GT(record.c1, 50);
    EXPECT_LT(std::fabs(record.transverseAberration[1] * 1000 +
                        record.transverseAberration[zones] * 1000),
              0.01);
  }
}

TEST(Balancing, DivergingOrStalledBalancingIsAnOverflow) {
  // R small against the zone radii (a loaded file): every step overshoots more.
  TestRecord diverging = validTest(200, 1000, {20, 50, 80, 100}, {2.0, 4.0, 3.0});
  diverging.radiusOfCurvature = 10;
  EXPECT_EQ(errorOf(evaluate, diverging), 6);
  // A negative R turns every step the wrong way.
  diverging.radiusOfCurvature = -2000;
  EXPECT_EQ(errorOf(evaluate, diverging), 6);

  // A balancing that needs more steps than allowed.
  TestRecord slow = slowestValidTest(1);
  const std::int64_t steps = balancingSteps(slow);
  computeAiryRadius(slow);
  TestRecord enough = slow;
  balanceC1(enough, steps);
  EXPECT_EQ(enough.c1, balanced(slow));
  EXPECT_EQ(errorOf([](TestRecord& r) { balanceC1(r, balancingSteps(r) - 1); }, slow), 6);

  // Readings so large that a step no longer changes c1.
  TestRecord stalled = validTest(200, 1000, {20, 50, 80, 100}, {1e17, 2e17, 3e17});
  EXPECT_EQ(errorOf(evaluate, stalled), 6);
}

TEST(Evaluation, ArithmeticErrorsLeaveTheRecordAlone) {
  struct Case {
    const char* what;
    void (*spoil)(TestRecord&);
    int error;
  };
  const Case cases[] = {
      {"aperture 0", [](TestRecord& r) { r.aperture = 0; }, 11},
      {"radius of curvature 0", [](TestRecord& r) { r.radiusOfCurvature = 0; }, 11},
      {"focal length 0 (Ro 0)", [](TestRecord& r) { r.focalLength = 0; }, 11},
      {"zone radius 0", [](TestRecord& r) { r.zoneMeanRadius[3] = 0; }, 11},
      {"reading beyond range", [](TestRecord& r) { r.meanReading[2] = 1e308; r.c1 = -1e308; }, 6},
      {"infinite reading", [](TestRecord& r) { r.meanReading[2] = std::numeric_limits<double>::infinity(); }, 6},
      {"no zones", [](TestRecord& r) { r.zoneCount = 0; }, 9},
      {"too many zones", [](TestRecord& r) { r.zoneCount = 21; }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord record = typicalTwelveZones();
    record.c1 = 12.3;
    record.c1Balanced = true;
    evaluate(record);
    c.spoil(record);
    const TestRecord before = record;
    for (bool balance : {false, true}) {
      record.c1Balanced = balance;
      EXPECT_EQ(errorOf(evaluate, record), c.error);
    }
    EXPECT_EQ(errorOf(recomputeZones, record), c.error);
    // Nothing of the failed runs was stored.
    record.c1Balanced = before.c1Balanced;
    EXPECT_EQ(record.c1, before.c1);
    EXPECT_EQ(record.airyRadius, before.airyRadius);
    EXPECT_EQ(record.idealReading, before.idealReading);
    EXPECT_EQ(record.longitudinalAberration, before.longitudinalAberration);
    EXPECT_EQ(record.transverseAberration, before.transverseAberration);
    EXPECT_EQ(record.transverseAberrationPerRo, before.transverseAberrationPerRo);
    EXPECT_EQ(record.wavefront, before.wavefront);
    EXPECT_EQ(record.wavefrontError, before.wavefrontError);
    EXPECT_EQ(record.wavefrontFigure, before.wavefrontFigure);
  }
}

// Edges r = 0, 20, 40 mm with the slope angles of the worked example.
TestRecord wavefrontExample() {
  TestRecord record;
  record.zoneCount = 2;
  record.zoneEdge[1] = 20;
  record.zoneEdge[2] = 40;
  record.slopeAngle[1] = 1e-6;
  record.slopeAngle[2] = -2e-6;
  integrateWavefront(record, 1);
  integrateWavefront(record, 2);
  return record;
}

TEST(Wavefront, WorkedExampleChoosesPairTwoZero) {
  TestRecord record = wavefrontExample();
  EXPECT_NEAR(record.wavefront[1] * 1e6, 20, 1e-9);
  EXPECT_NEAR(record.wavefront[2] * 1e6, -20, 1e-9);

  struct Candidate {
    double a, b, figure;
  };
  const Candidate candidates[] = {{5e-8, 0, 5.6}, {-1.25e-8, 0, 22.4}, {-4e-5 / 1200, -2e-5 + 4e-5 / 1200 * 1600, 16.8}};
  for (const Candidate& c : candidates) EXPECT_NEAR(scoreParabola(record, c.a, c.b).figure, c.figure, 1e-6);

  fitReferenceParabola(record);
  EXPECT_NEAR(record.parabolaA, -1.25e-8, 1e-20);
  EXPECT_NEAR(record.parabolaB, 0, 1e-18);
  EXPECT_TRUE(record.wavefrontErrorMeasurable);
  EXPECT_NEAR(record.wavefrontFigure, 22.40, 1e-6);
  const double referenceNm[] = {0, -5, -20};
  const double errorLambda[] = {0.000, -0.045, 0.000};
  for (int k = 0; k <= 2; ++k) {
    EXPECT_NEAR(record.referenceParabola[k] * 1e6, referenceNm[k], 1e-9);
    EXPECT_NEAR(record.wavefrontError[k] * 1e6 / 560, errorLambda[k], 0.0005);
  }
  // Reference minus wavefront: the wavefront lies above its reference at edge 1.
  EXPECT_NEAR(record.wavefrontError[1] * 1e6, -25, 1e-9);
}

TEST(Wavefront, LaterPairWinsATie) {
  // w = 0, s, 0, s at r = 0, 1, 2, 3: the flat lines through edges (2, 0) and
  // (3, 1) both leave s; (3, 1) is scanned later.
  const double s = 1e-5;
  TestRecord record;
  record.zoneCount = 3;
  for (int k = 0; k <= 3; ++k) record.zoneEdge[k] = k;
  record.wavefront = {0, s, 0, s};
  EXPECT_EQ(scoreParabola(record, 0, 0).figure, scoreParabola(record, 0, s).figure);

  fitReferenceParabola(record);
  EXPECT_EQ(record.parabolaA, 0);
  EXPECT_EQ(record.parabolaB, s);
  // The reference lies above the wavefront at edges 0 and 2: positive errors.
  EXPECT_EQ(record.wavefrontError[0], s);
  EXPECT_EQ(record.wavefrontError[1], 0);
  EXPECT_EQ(record.wavefrontError[2], s);
  EXPECT_EQ(record.wavefrontFigure, testWavelength / s);
}

TEST(Wavefront, ErrorBelowTheThresholdIsNotMeasurable) {
  struct Case {
    double residue;
    bool measurable;
  };
  // A parabolic wavefront at edges 0, 1, 2, with edge 2 moved by four times the
  // peak-to-valley error `residue` that the best pair (2, 0) then leaves.
  const Case cases[] = {{0, false}, {1e-15, false}, {0.99e-9, false}, {1.01e-9, true}, {1e-6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.residue);
    TestRecord record;
    record.zoneCount = 2;
    record.zoneEdge = {0, 1, 2};
    record.wavefront = {0, 1e-4, 4e-4 + 4 * c.residue};
    record.wavefrontFigure = 99;
    fitReferenceParabola(record);
    EXPECT_EQ(record.wavefrontErrorMeasurable, c.measurable);
    if (c.measurable) {
      EXPECT_NEAR(record.wavefrontFigure * c.residue, testWavelength, testWavelength * 1e-3);
    } else {
      EXPECT_EQ(record.wavefrontFigure, 0);
    }
  }
}

TEST(Wavefront, InnerEdgeAtTheCentreGivesNoConstantTerm) {
  TestRecord record = typicalTwelveZones();
  evaluate(record);
  for (int i = 1; i <= 12; ++i) {
    const double a = (record.wavefront[0] - record.wavefront[i]) / (0 - record.zoneEdge[i] * record.zoneEdge[i]);
    EXPECT_NEAR(record.wavefront[i] - a * record.zoneEdge[i] * record.zoneEdge[i], 0, 1e-18);
  }
  EXPECT_EQ(record.wavefront[0], 0);
  EXPECT_TRUE(record.wavefrontErrorMeasurable);
  EXPECT_GT(record.wavefrontFigure, 1);
}

}  // namespace
}  // namespace lumaret
