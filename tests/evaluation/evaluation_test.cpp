#include "evaluation/Evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "base/ControlFlow.h"
#include "evaluation/BalancingWindow.h"
#include "evaluation/Wavefront.h"
#include "evaluation/ZoneReduction.h"
#include "support/EvaluatedTest.h"
#include "support/LiteralBalancing.h"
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

// The c1 the fast path and the literal loop come to, or the error they raise.
using testing::balanceC1Literally;
using testing::LiteralBalancing;

double balanced(const TestRecord& test) { return balanceC1(test, maximumBalancingSteps).c1; }

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The first step at which the fast path's c1 differs from the literal loop's in
// a single bit, or -1 when every c1 of the iteration is the same.
std::ptrdiff_t firstDifference(const std::vector<double>& fast, const std::vector<double>& literal) {
  const std::size_t common = std::min(fast.size(), literal.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (bits(fast[i]) != bits(literal[i])) return static_cast<std::ptrdiff_t>(i);
  }
  return fast.size() == literal.size() ? -1 : static_cast<std::ptrdiff_t>(common);
}

// The fast path against the literal loop on `test`: every c1 of the iteration
// bit for bit, the number of steps, how it ended, or the same error.
void expectSameBalancing(const TestRecord& test, std::int64_t stepLimit = maximumBalancingSteps) {
  int fastError = 0;
  int literalError = 0;
  std::vector<double> fast;
  LiteralBalancing literal;
  Balancing outcome;
  try {
    fast = balancingPath(test, stepLimit);
    outcome = balanceC1(test, stepLimit);
  } catch (const ConsoleError& error) {
    fastError = error.number();
  }
  try {
    literal = balanceC1Literally(test, stepLimit);
  } catch (const ConsoleError& error) {
    literalError = error.number();
  }
  ASSERT_EQ(fastError, literalError);
  if (fastError != 0) return;
  EXPECT_EQ(firstDifference(fast, literal.c1s), -1) << fast.size() << " against " << literal.c1s.size() << " c1s";
  EXPECT_EQ(bits(outcome.c1), bits(literal.c1()));
  EXPECT_EQ(outcome.steps, literal.steps());
  EXPECT_EQ(outcome.end, literal.end);
}

TEST(ZoneReduction, WorkedExampleToThePrintedDigits) {
  TestRecord record = validTest(200, 1000, {40, 60}, {1.40});
  record.c1 = C1Choice::keep(0.10);
  const Evaluation e = evaluate(record);

  EXPECT_EQ(e.c1, 0.10);
  EXPECT_EQ(e.balancing, BalancingEnd::kept);
  EXPECT_NEAR(e.airyRadius, 3.416, 1e-8);
  EXPECT_DOUBLE_EQ(e.idealReading[1], 1.25);
  EXPECT_NEAR(e.longitudinalAberration[1], 0.05, 1e-12);
  EXPECT_NEAR(e.readingMinusC1[1], 1.30, 1e-12);
  EXPECT_NEAR(e.diffractionTolerance[1], 0.27328, 1e-8);
  EXPECT_NEAR(e.toleranceUpper[1], 1.25 + 0.27328, 1e-8);
  EXPECT_NEAR(e.toleranceLower[1], 1.25 - 0.27328, 1e-8);
  EXPECT_NEAR(e.transverseAberration[1] * 1000, 0.625, 1e-9);
  EXPECT_NEAR(e.transverseAberrationPerRo[1], 0.18296, 5e-6);
  EXPECT_NEAR(e.slopeAngle[1] * 1e7, -6.250, 1e-9);
  EXPECT_NEAR(e.deviationTransverse[1], 0.15 * 50 / 4000, 1e-15);
  EXPECT_NEAR(e.wavefront[1], 20 * -6.25e-7, 1e-18);
}

TEST(ZoneReduction, KeptC1IsUsedAsEntered) {
  TestRecord record = typicalTwelveZones();
  record.c1 = C1Choice::keep(7.123456789);
  const Evaluation e = evaluate(record);
  EXPECT_EQ(e.c1, 7.123456789);
  EXPECT_EQ(e.balancingSteps, 0);
  for (int k = 1; k <= 12; ++k) {
    const double h = record.zoneMeanRadius[k];
    EXPECT_EQ(e.longitudinalAberration[k], record.meanReading[k] - h * h / 2000 - 7.123456789);
  }
}

TEST(ZoneReduction, BalancingCentresTheTransverseAberrations) {
  TestRecord record = typicalTwelveZones();
  const Evaluation e = evaluate(record);
  EXPECT_EQ(e.balancing, BalancingEnd::converged);
  EXPECT_TRUE(e.converged());
  EXPECT_GT(e.balancingSteps, 0);
  double hi = -1e300;
  double lo = 1e300;
  for (int k = 1; k <= 12; ++k) {
    hi = std::max(hi, e.transverseAberration[k] * 1000);
    lo = std::min(lo, e.transverseAberration[k] * 1000);
  }
  EXPECT_GT(hi, 0.1);
  EXPECT_LT(std::fabs(hi + lo), 0.01);

  // The test itself is not changed: evaluating it again balances again, from
  // the same start, to the same c1.
  EXPECT_TRUE(record.c1.balances());
  EXPECT_EQ(evaluate(record).c1, e.c1);
}

TEST(ZoneReduction, ParaboloidWithOffsetBalancesToTheOffset) {
  TestRecord record = validTest(250, 1250, {10, 30, 50, 70, 90, 110, 125}, {0, 0, 0, 0, 0, 0});
  readParaboloid(record, 3.7);
  const Evaluation e = evaluate(record);
  // |S| < 0.01 µm leaves c1 within 0.01 µm · 2R / (1000 · H) of the offset.
  EXPECT_NEAR(e.c1, 3.7, 0.01 * 2500 / (1000 * 20.0));
  for (int k = 1; k <= 6; ++k) {
    EXPECT_NEAR(e.longitudinalAberration[k], 0, 2.5e-3);
    EXPECT_LT(std::fabs(e.transverseAberration[k] * 1000), 0.01);
  }
  // What is left is a pure focus term: the wavefront is a parabola in r and no
  // error is measurable.
  EXPECT_FALSE(e.wavefrontErrorMeasurable);
  EXPECT_EQ(e.wavefrontFigure, 0);
}

TEST(ZoneReduction, FirstStepFollowsTheSignOfTheAberrations) {
  // All transverse aberrations negative: hi stays 1e-32, S is the most negative
  // value, and c1 goes down.
  const TestRecord negative = validTest(200, 1000, {20, 50, 80, 100}, {-2.0, -1.0, -3.0});
  const LiteralBalancing down = balanceC1Literally(negative);
  const ZoneArray taNegative = testing::literalTransverseAberration(negative, 0);
  EXPECT_EQ(down.firstSum, std::min({taNegative[1], taNegative[2], taNegative[3]}) * 1000 + 1e-32);
  EXPECT_LT(down.c1(), 0);

  // All positive: S is the largest plus the smallest, and c1 goes up.
  const TestRecord positive = validTest(200, 1000, {20, 50, 80, 100}, {2.0, 4.0, 3.0});
  const LiteralBalancing up = balanceC1Literally(positive);
  const ZoneArray ta = testing::literalTransverseAberration(positive, 0);
  EXPECT_EQ(up.firstSum, std::max({ta[1], ta[2], ta[3]}) * 1000 + std::min({ta[1], ta[2], ta[3]}) * 1000);
  EXPECT_GT(up.c1(), 0);

  expectSameBalancing(negative);
  expectSameBalancing(positive);
}

TEST(ZoneReduction, OneZoneEndsWithoutTransverseAberrationAndWithoutMeasurableError) {
  for (double reading : {5.0, -5.0}) {
    SCOPED_TRACE(reading);
    TestRecord record = validTest(150, 600, {30, 60}, {reading});
    record.c1 = C1Choice::balanceFrom(1);
    const Evaluation e = evaluate(record);
    const double h = 45;
    EXPECT_NEAR(e.c1, reading - h * h / 1200, 1e-3);
    EXPECT_LT(std::fabs(e.transverseAberration[1] * 1000), 0.01);
    EXPECT_FALSE(e.wavefrontErrorMeasurable);
    EXPECT_EQ(e.wavefrontFigure, 0);
    EXPECT_TRUE(std::isfinite(e.parabolaA));
    EXPECT_TRUE(std::isfinite(e.wavefrontError[0]) && std::isfinite(e.wavefrontError[1]));
  }
}

TEST(ZoneReduction, RecomputeZonesLeavesBandSlopeAndWavefrontAlone) {
  TestRecord record = typicalTwelveZones();
  record.zoneMeanRadius[13] = 99;  // beyond n: never read
  Evaluation before = evaluate(record);
  before.transverseAberration[13] = -7;  // beyond n: never written

  record.c1 = C1Choice::keep(before.c1 + 0.05);
  const Evaluation after = recomputeZones(record, before);
  EXPECT_EQ(after.c1, before.c1 + 0.05);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_NE(after.longitudinalAberration[k], before.longitudinalAberration[k]);
    EXPECT_NE(after.readingMinusC1[k], before.readingMinusC1[k]);
    EXPECT_NE(after.transverseAberration[k], before.transverseAberration[k]);
    EXPECT_NE(after.transverseAberrationPerRo[k], before.transverseAberrationPerRo[k]);
    EXPECT_NEAR(after.longitudinalAberration[k], before.longitudinalAberration[k] - 0.05, 1e-12);
  }
  EXPECT_EQ(after.toleranceUpper, before.toleranceUpper);
  EXPECT_EQ(after.toleranceLower, before.toleranceLower);
  EXPECT_EQ(after.slopeAngle, before.slopeAngle);
  EXPECT_EQ(after.wavefront, before.wavefront);
  EXPECT_EQ(after.referenceParabola, before.referenceParabola);
  EXPECT_EQ(after.wavefrontError, before.wavefrontError);
  EXPECT_EQ(after.wavefrontFigure, before.wavefrontFigure);
  EXPECT_EQ(after.parabolaA, before.parabolaA);
  EXPECT_EQ(after.transverseAberration[13], -7);

  // A balancing choice is not balanced by the short pass: its value is used.
  record.c1 = C1Choice::balanceFrom(1.5);
  EXPECT_EQ(recomputeZones(record, before).c1, 1.5);
}

// Every c1 of the iteration, not only the last, is the literal loop's.
TEST(Balancing, FastLoopTakesTheLiteralStepsBitForBit) {
  std::vector<TestRecord> cases = {typicalTwelveZones(), slowestValidTest(1), slowestValidTest(20),
                                   validTest(200, 1000, {20, 50, 80, 100}, {-2.0, -1.0, -3.0}),
                                   validTest(1000, 1001, {0, 100, 250, 400, 500}, {30, -20, 5, 0})};
  TestRecord startedElsewhere = typicalTwelveZones();
  startedElsewhere.c1 = C1Choice::balanceFrom(-250);
  cases.push_back(startedElsewhere);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    expectSameBalancing(cases[i]);
  }
}

// Many mirrors, zonal errors that hand the extremes from zone to zone while c1
// moves, starts on either side of the balanced c1, zones of either sign: the
// fast loop, which looks only at the zones that can hold an extreme, must take
// the literal steps every time, and end the same way where it cannot converge.
TEST(Balancing, FastLoopMatchesTheLiteralStepsOnManyMirrors) {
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
    // Negative radii together with a negative R converge again; with a
    // positive R they make the balancing diverge.
    if (i % 7 == 5) record.radiusOfCurvature = -record.radiusOfCurvature;
    readParaboloid(record, rim < 1 ? uniform(-1, 1) : uniform(-30, 30));
    for (int k = 1; k <= zones; ++k) record.meanReading[k] += uniform(-0.5, 0.5) * (i % 3);
    record.c1 = C1Choice::balanceFrom(rim < 1 ? uniform(-1, 1) : uniform(-40, 40));
    expectSameBalancing(record);
  }
}

TEST(Balancing, SlowestValidGeometryStillConverges) {
  for (int zones : {1, 20}) {
    SCOPED_TRACE(zones);
    const TestRecord record = slowestValidTest(zones);
    const Evaluation e = evaluate(record);
    EXPECT_EQ(e.balancing, BalancingEnd::converged);
    EXPECT_GT(e.balancingSteps, 300'000);
    EXPECT_LT(e.balancingSteps * 100, maximumBalancingSteps);
    // So small a zone is balanced long before c1 reaches the readings.
    EXPECT_GT(e.c1, 50);
    EXPECT_LT(std::fabs(e.transverseAberration[1] * 1000 + e.transverseAberration[zones] * 1000), 0.01);
  }
}

// A balancing that cannot converge says how it ended, with the c1 it reached,
// and the evaluation stops there; it is no arithmetic error.
TEST(Balancing, ABalancingThatDoesNotConvergeSaysSo) {
  // R small against the zone radii (a loaded file): every step overshoots more.
  TestRecord diverging = validTest(200, 1000, {20, 50, 80, 100}, {2.0, 4.0, 3.0});
  diverging.radiusOfCurvature = 10;
  // A negative R turns every step the wrong way.
  TestRecord wrongWay = diverging;
  wrongWay.radiusOfCurvature = -2000;
  // Readings so large that a step no longer changes c1.
  const TestRecord stalled = validTest(200, 1000, {20, 50, 80, 100}, {1e17, 2e17, 3e17});
  struct Case {
    const char* what;
    TestRecord test;
    BalancingEnd end;
  };
  const Case cases[] = {
      {"overshooting", diverging, BalancingEnd::diverged},
      {"the wrong way", wrongWay, BalancingEnd::diverged},
      {"stalled", stalled, BalancingEnd::stalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectSameBalancing(c.test);
    const Evaluation e = evaluate(c.test);
    EXPECT_EQ(e.balancing, c.end);
    EXPECT_FALSE(e.converged());
    EXPECT_TRUE(std::isfinite(e.c1));
    EXPECT_EQ(e.c1, balanced(c.test));
    EXPECT_GT(e.balancingSteps, 0);
    // Nothing past c1 was worked out.
    EXPECT_EQ(e.longitudinalAberration, ZoneArray{});
    EXPECT_EQ(e.wavefront, ZoneArray{});
    EXPECT_EQ(testing::errorOf([&] { requireConverged(e); }), 6);
    try {
      requireConverged(e);
    } catch (const ConsoleError& error) {
      EXPECT_EQ(error.message(), "c1-Abgleich konvergiert nicht");
    }
  }

  // A balancing that needs more steps than allowed.
  const TestRecord slow = slowestValidTest(1);
  const std::int64_t steps = balanceC1(slow, maximumBalancingSteps).steps;
  const Balancing enough = balanceC1(slow, steps);
  EXPECT_EQ(enough.end, BalancingEnd::converged);
  EXPECT_EQ(enough.c1, balanced(slow));
  const Balancing cut = balanceC1(slow, steps - 1);
  EXPECT_EQ(cut.end, BalancingEnd::stepLimit);
  EXPECT_EQ(cut.steps, steps - 1);
  expectSameBalancing(slow, steps - 1);
  requireConverged(evaluate(slow));
}

TEST(Evaluation, ArithmeticErrorsReturnNothing) {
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
      {"reading beyond range", [](TestRecord& r) { r.meanReading[2] = 1e308; r.c1.value = -1e308; }, 6},
      {"infinite reading", [](TestRecord& r) { r.meanReading[2] = std::numeric_limits<double>::infinity(); }, 6},
      {"no zones", [](TestRecord& r) { r.zoneCount = 0; }, 9},
      {"too many zones", [](TestRecord& r) { r.zoneCount = 21; }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRecord record = typicalTwelveZones();
    record.c1 = C1Choice::keep(12.3);
    const Evaluation previous = evaluate(record);
    c.spoil(record);
    for (const C1Mode mode : {C1Mode::keep, C1Mode::balanceFrom}) {
      record.c1.mode = mode;
      EXPECT_EQ(testing::errorOf([&] { static_cast<void>(evaluate(record)); }), c.error);
    }
    EXPECT_EQ(testing::errorOf([&] { static_cast<void>(recomputeZones(record, previous)); }), c.error);
  }
}

using testing::wavefrontExample;
using WavefrontExample = testing::EvaluatedTest;

// Edges 0 … n at `edges` with the wavefront `w` there, for the fit alone.
WavefrontExample givenWavefront(const std::vector<double>& edges, const std::vector<double>& w) {
  WavefrontExample example;
  example.test.zoneCount = static_cast<int>(edges.size()) - 1;
  for (std::size_t k = 0; k < edges.size(); ++k) {
    example.test.zoneEdge[k] = edges[k];
    example.evaluation.wavefront[k] = w[k];
  }
  return example;
}

TEST(Wavefront, WorkedExampleChoosesPairTwoZero) {
  WavefrontExample example = wavefrontExample();
  Evaluation& e = example.evaluation;
  EXPECT_NEAR(e.wavefront[1] * 1e6, 20, 1e-9);
  EXPECT_NEAR(e.wavefront[2] * 1e6, -20, 1e-9);

  struct Candidate {
    double a, b, figure;
  };
  const Candidate candidates[] = {{5e-8, 0, 5.6}, {-1.25e-8, 0, 22.4}, {-4e-5 / 1200, -2e-5 + 4e-5 / 1200 * 1600, 16.8}};
  for (const Candidate& c : candidates) {
    EXPECT_NEAR(scoreParabola(example.test, e, c.a, c.b).figure, c.figure, 1e-6);
  }
  // Scoring stores nothing.
  EXPECT_EQ(e.referenceParabola, ZoneArray{});
  EXPECT_EQ(e.wavefrontError, ZoneArray{});

  fitReferenceParabola(example.test, e);
  EXPECT_NEAR(e.parabolaA, -1.25e-8, 1e-20);
  EXPECT_NEAR(e.parabolaB, 0, 1e-18);
  EXPECT_TRUE(e.wavefrontErrorMeasurable);
  EXPECT_NEAR(e.wavefrontFigure, 22.40, 1e-6);
  const double referenceNm[] = {0, -5, -20};
  const double errorLambda[] = {0.000, -0.045, 0.000};
  for (int k = 0; k <= 2; ++k) {
    EXPECT_NEAR(e.referenceParabola[k] * 1e6, referenceNm[k], 1e-9);
    EXPECT_NEAR(e.wavefrontError[k] * 1e6 / 560, errorLambda[k], 0.0005);
  }
  // Reference minus wavefront: the wavefront lies above its reference at edge 1.
  EXPECT_NEAR(e.wavefrontError[1] * 1e6, -25, 1e-9);
}

TEST(Wavefront, PlacingAParabolaStoresItAndScoresItAlike) {
  WavefrontExample example = wavefrontExample();
  const ParabolaScore scored = scoreParabola(example.test, example.evaluation, 5e-8, 1e-6);
  const ParabolaScore placed = placeReferenceParabola(example.test, example.evaluation, 5e-8, 1e-6);
  EXPECT_EQ(placed.peakToValley, scored.peakToValley);
  EXPECT_EQ(placed.figure, scored.figure);
  EXPECT_EQ(example.evaluation.parabolaA, 5e-8);
  EXPECT_EQ(example.evaluation.parabolaB, 1e-6);
  for (int k = 0; k <= 2; ++k) {
    const double r = example.test.zoneEdge[k];
    EXPECT_EQ(example.evaluation.referenceParabola[k], 5e-8 * (r * r) + 1e-6) << k;
    EXPECT_EQ(example.evaluation.wavefrontError[k],
              example.evaluation.referenceParabola[k] - example.evaluation.wavefront[k])
        << k;
  }
}

TEST(Wavefront, LaterPairWinsATie) {
  // w = 0, s, 0, s at r = 0, 1, 2, 3: the flat lines through edges (2, 0) and
  // (3, 1) both leave s; (3, 1) is scanned later.
  const double s = 1e-5;
  WavefrontExample example = givenWavefront({0, 1, 2, 3}, {0, s, 0, s});
  Evaluation& e = example.evaluation;
  EXPECT_EQ(scoreParabola(example.test, e, 0, 0).figure, scoreParabola(example.test, e, 0, s).figure);

  fitReferenceParabola(example.test, e);
  EXPECT_EQ(e.parabolaA, 0);
  EXPECT_EQ(e.parabolaB, s);
  // The reference lies above the wavefront at edges 0 and 2: positive errors.
  EXPECT_EQ(e.wavefrontError[0], s);
  EXPECT_EQ(e.wavefrontError[1], 0);
  EXPECT_EQ(e.wavefrontError[2], s);
  EXPECT_EQ(e.wavefrontFigure, testWavelength / s);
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
    WavefrontExample example = givenWavefront({0, 1, 2}, {0, 1e-4, 4e-4 + 4 * c.residue});
    Evaluation& e = example.evaluation;
    e.wavefrontFigure = 99;
    fitReferenceParabola(example.test, e);
    EXPECT_EQ(e.wavefrontErrorMeasurable, c.measurable);
    if (c.measurable) {
      EXPECT_NEAR(e.wavefrontFigure * c.residue, testWavelength, testWavelength * 1e-3);
    } else {
      EXPECT_EQ(e.wavefrontFigure, 0);
    }
  }
}

// With the inner edge at the centre the wavefront starts at 0 there, so the
// parabola the fit takes through it has no constant term, and the error at the
// centre is that term. A parabola 2e-8 · r² with one edge raised by 30 nm: the
// best reference runs through every other edge, the centre among them.
TEST(Wavefront, InnerEdgeAtTheCentreGivesNoConstantTerm) {
  const double a = 2e-8;
  const double bump = 30e-6;
  const std::vector<double> edges = {0, 10, 20, 30, 40, 50};
  std::vector<double> w;
  for (double r : edges) w.push_back(a * r * r);
  w[3] += bump;
  WavefrontExample example = givenWavefront(edges, w);
  Evaluation& e = example.evaluation;
  fitReferenceParabola(example.test, e);
  EXPECT_NEAR(e.parabolaA, a, 1e-20);
  EXPECT_NEAR(e.parabolaB, 0, 1e-18);
  EXPECT_EQ(e.referenceParabola[0], e.parabolaB);
  EXPECT_EQ(e.wavefrontError[0], e.parabolaB);
  EXPECT_NEAR(e.wavefrontError[3], -bump, 1e-15);
  for (int k : {1, 2, 4, 5}) EXPECT_NEAR(e.wavefrontError[k], 0, 1e-15) << k;
  EXPECT_NEAR(e.wavefrontFigure, testWavelength / bump, 1e-6);

  // The whole evaluation of a test whose inner edge is the centre starts its
  // wavefront at 0 there.
  const Evaluation twelve = evaluate(typicalTwelveZones());
  EXPECT_EQ(twelve.wavefront[0], 0);
  EXPECT_TRUE(twelve.wavefrontErrorMeasurable);
  EXPECT_GT(twelve.wavefrontFigure, 1);
}

}  // namespace
}  // namespace lumaret
