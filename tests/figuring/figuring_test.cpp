// The conic fit, the correction and the glass to remove, against mirrors of
// known shape whose readings come from ray geometry (support/SyntheticMirror.h).

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "evaluation/Evaluation.h"
#include "figuring/Figuring.h"
#include "support/RecordBuilder.h"
#include "support/SyntheticMirror.h"

namespace lumaret {
namespace {

using testing::evenEdges;
using testing::SyntheticMirror;

constexpr double nm = 1e-6;  // mm

// The record the data entry leaves for the mirror's readings.
// The figuring input of `test` and its evaluation.
FiguringInput inputOf(const TestRecord& test) { return figuringInput(test, evaluate(test)); }

TestRecord enteredTest(const SyntheticMirror& mirror) {
  std::vector<double> means;
  for (double reading : mirror.readings()) means.push_back(mirror.movingSource ? 2 * reading : reading);
  TestRecord record = testing::validTest(mirror.aperture, mirror.focalLength, mirror.edges, means);
  record.lightSource = mirror.movingSource ? lightSourceMoving : lightSourceFixed;
  return record;
}

double largestResidual(const Figuring& figuring) {
  double largest = 0;
  for (const FiguringEdge& edge : figuring.edges) largest = std::max(largest, std::fabs(edge.residual));
  return largest;
}

struct ConicCase {
  double aperture;
  double focalRatio;
  int zones;
  double inner;
  double k;
  bool moving;
};

// Across the range of mirrors: f/3 to f/10, 100 to 500 mm, 5 to 15 zones.
constexpr ConicCase conicCases[] = {
    {100, 3, 5, 0, -1.3, false},   {100, 10, 15, 10, -0.5, true}, {150, 4, 8, 0, -1.0, true},
    {200, 5, 10, 20, -0.85, false}, {250, 6, 12, 0, -1.15, true}, {300, 3, 15, 30, -0.7, false},
    {400, 8, 6, 0, -1.25, false},  {500, 3, 12, 50, -0.95, true}, {500, 10, 9, 0, -0.5, false},
    {320, 4.5, 7, 0, -1.05, true},
};

TEST(ConicFit, RecoversTheConicOfExactReadings) {
  for (const ConicCase& c : conicCases) {
    SCOPED_TRACE(testing::describeCase(c.aperture, c.focalRatio, c.zones, c.k, c.moving));
    SyntheticMirror mirror = SyntheticMirror::conic(c.aperture, c.focalRatio, c.zones, c.k, c.moving, c.inner);
    mirror.offset = 3.25;
    const Figuring figuring = figure(inputOf(enteredTest(mirror)));
    EXPECT_NEAR(figuring.conicConstant, c.k, 1e-6);
    EXPECT_NEAR(figuring.correction, -100 * c.k, 1e-4);
    EXPECT_LT(largestResidual(figuring), 1e-3 * nm);
    EXPECT_NEAR(figuring.offset, c.moving ? 2 * mirror.offset : mirror.offset, 1e-6);
  }
}

// The approximation that a fixed source's reading is twice the normal's shift
// misses K by more than the fit may: the exact reflection matters at f/3.
TEST(ConicFit, FixedSourceIsNotTwiceTheMovingSource) {
  SyntheticMirror mirror;
  mirror.aperture = 300;
  mirror.focalLength = 900;
  mirror.edges = evenEdges(300, 10);
  const std::vector<double> fixedReadings = mirror.readings();
  mirror.movingSource = true;
  const std::vector<double> moving = mirror.readings();
  const double rim = fixedReadings.back() - 2 * moving.back();
  EXPECT_GT(std::fabs(rim), 1e-3);  // mm: a micrometre of slide at the rim

  ConicZones zones;
  zones.radius = mirror.radius();
  zones.zoneCount = 10;
  for (std::size_t k = 0; k < mirror.edges.size(); ++k) zones.zoneEdge[k] = mirror.edges[k];
  for (int k = 1; k <= 10; ++k) {
    zones.zoneMeanRadius[k] = mirror.meanRadii()[k - 1];
    zones.meanReading[k] = fixedReadings[k - 1];
  }
  EXPECT_NEAR(fitConic(zones).k, -1, 1e-9);
  zones.source = SourceMode::moving;  // the same readings taken as doubled ones
  EXPECT_GT(std::fabs(fitConic(zones).k + 1), 1e-4);
}

TEST(Figuring, SphereAndParaboloid) {
  SyntheticMirror sphere;
  sphere.conicConstant = 0;
  sphere.edges = evenEdges(200, 8);
  const Figuring spherical = figure(inputOf(enteredTest(sphere)));
  EXPECT_NEAR(spherical.conicConstant, 0, 1e-9);
  EXPECT_NEAR(spherical.correction, 0, 1e-7);
  EXPECT_EQ(spherical.verdict, Verdict::underCorrected);

  SyntheticMirror paraboloid;
  paraboloid.edges = evenEdges(200, 8);
  paraboloid.movingSource = true;
  const Figuring parabolic = figure(inputOf(enteredTest(paraboloid)));
  EXPECT_NEAR(parabolic.conicConstant, -1, 1e-9);
  EXPECT_EQ(parabolic.verdict, Verdict::onTarget);
  // Against the paraboloid nothing is to be removed, to the report's own model.
  EXPECT_LT(parabolic.peakRemoval(), 1 * nm);
}

// Under 98 % is under-corrected, over 102 % over-corrected; another target
// moves the 100 %.
TEST(Figuring, VerdictWithoutSingleReadings) {
  struct Row {
    double k;
    double target;
    double correction;
    Verdict verdict;
  };
  const Row rows[] = {
      {-0.97, -1, 97, Verdict::underCorrected}, {-0.985, -1, 98.5, Verdict::onTarget},
      {-1.015, -1, 101.5, Verdict::onTarget},   {-1.03, -1, 103, Verdict::overCorrected},
      {-1.2, -1.2, 100, Verdict::onTarget},     {-1.0, -1.2, 100 / 1.2, Verdict::underCorrected},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.k);
    SyntheticMirror mirror;
    mirror.conicConstant = row.k;
    mirror.edges = evenEdges(200, 6);
    FiguringSettings settings;
    settings.targetConicConstant = row.target;
    const Figuring figuring = figure(inputOf(enteredTest(mirror)), settings);
    EXPECT_NEAR(figuring.correction, row.correction, 1e-5);
    EXPECT_EQ(figuring.verdict, row.verdict);
  }
}

// A paraboloid with a raised ring at the outer edge of zone 4: the glass to
// remove peaks there, the residual against the best conic names that zone,
// and the rest of the mirror is still a paraboloid.
TEST(Figuring, OneHighZone) {
  for (const bool moving : {false, true}) {
    SCOPED_TRACE(moving);
    SyntheticMirror mirror;
    mirror.aperture = 250;
    mirror.focalLength = 1250;
    mirror.movingSource = moving;
    mirror.edges = evenEdges(250, 10);
    mirror.ringCentre = mirror.edges[4];
    mirror.ringHalfWidth = 12.5;
    mirror.ringHeight = 60 * nm;
    const Figuring figuring = figure(inputOf(enteredTest(mirror)));
    int peak = 0;
    for (int k = 0; k <= 10; ++k) {
      if (figuring.edges[k].removal > figuring.edges[peak].removal) peak = k;
    }
    EXPECT_EQ(peak, 4);
    EXPECT_TRUE(figuring.edges[4].high);
    EXPECT_EQ(figuring.largestResidualEdge, 4);
    EXPECT_EQ(Figuring::zoneOfEdge(figuring.largestResidualEdge), 4);
    EXPECT_GT(figuring.edges[4].residual, 20 * nm);
    EXPECT_NEAR(figuring.conicConstant, -1, 0.05);
    for (const FiguringEdge& edge : figuring.edges) EXPECT_GE(edge.removal, 0);
  }
}

// A smooth under-correction leaves a small residual against the best conic,
// though its surface against the paraboloid is large.
TEST(Figuring, SmoothUnderCorrectionLeavesLittleResidual) {
  SyntheticMirror mirror;
  mirror.aperture = 200;
  mirror.focalLength = 800;
  mirror.conicConstant = -0.7;
  mirror.edges = evenEdges(200, 8);
  const Figuring figuring = figure(inputOf(enteredTest(mirror)));
  EXPECT_GT(figuring.peakRemoval(), 20 * nm);
  EXPECT_LT(largestResidual(figuring), 0.01 * nm);
}

TEST(Figuring, RefusesWhatItCannotFit) {
  SyntheticMirror mirror;
  mirror.edges = {0, 100};
  EXPECT_THROW(figure(inputOf(enteredTest(mirror))), std::domain_error);
  mirror.edges = evenEdges(200, 4);
  FiguringSettings zeroTarget;
  zeroTarget.targetConicConstant = 0;
  EXPECT_THROW(figure(inputOf(enteredTest(mirror)), zeroTarget), std::invalid_argument);
  // Readings that fall away from the centre are no conic of this radius.
  TestRecord wild = testing::validTest(200, 1000, evenEdges(200, 4), {0, -500, 900, -2000});
  EXPECT_THROW(figure(inputOf(wild)), std::domain_error);
}

// Noisy single readings of a known K: the range from 5 to 95 % of K, each draw
// a full refit, holds the true K in about 90 % of the tests.
TEST(FiguringSpread, RangeOfKCoversTheTrueK) {
  std::mt19937_64 random(20261225);
  std::normal_distribution<double> noise(0, 1);
  constexpr int testsPerCount = 167;
  int covered = 0;
  int tests = 0;
  for (const int readingsPerZone : {2, 3, 5}) {
    int coveredHere = 0;
    for (int t = 0; t < testsPerCount; ++t) {
      SyntheticMirror mirror;
      mirror.aperture = 150 + 50 * (t % 7);
      mirror.focalLength = mirror.aperture * (3 + t % 8);
      mirror.conicConstant = -0.5 - 0.8 * ((t * 37) % 100) / 100.0;
      mirror.movingSource = t % 2 == 1;
      mirror.edges = evenEdges(mirror.aperture, 5 + t % 11);
      const std::vector<double> truth = mirror.readings();
      const int zones = static_cast<int>(truth.size());
      // A tenth of a millimetre of slide per reading, as a careful tester reads.
      const double sigma = 0.1;
      TestRecord record;
      SingleReadings& single = record.singleReadings;
      single.unitChoice = 1;
      single.unitFactor = 1;
      single.doubled = mirror.movingSource;
      single.diameterCount = 1;
      single.measurementsPerZone = readingsPerZone;
      single.zoneCount = zones;
      for (int m = 0; m < readingsPerZone; ++m) {
        for (double value : truth) single.typed.push_back(value + sigma * noise(random));
      }
      std::vector<double> means;
      for (int z = 1; z <= zones; ++z) means.push_back(single.zoneMean(z));
      testing::fillValidTest(record, mirror.aperture, mirror.focalLength, mirror.edges, means);
      record.lightSource = mirror.movingSource ? lightSourceMoving : lightSourceFixed;
      FiguringSettings settings;
      settings.draws = 1000;
      settings.seed = static_cast<std::uint64_t>(t) + 1;
      const Figuring figuring = figure(inputOf(record), settings);
      ASSERT_TRUE(figuring.conicConstantRange.has_value());
      const FiguringRange range = *figuring.conicConstantRange;
      if (range.low <= mirror.conicConstant && mirror.conicConstant <= range.high) ++coveredHere;
    }
    // Each count on its own: the per-zone scatter of 2 readings is the least sure.
    EXPECT_GT(static_cast<double>(coveredHere) / testsPerCount, 0.78) << readingsPerZone << " readings per zone";
    covered += coveredHere;
    tests += testsPerCount;
  }
  // 139, 151 and 151 of 167 (2, 3, 5 readings per zone), 88 % in all; with
  // 1000 draws each the 5 % and 95 % values are themselves a little noisy.
  const double coverage = static_cast<double>(covered) / tests;
  EXPECT_GT(coverage, 0.85);
  EXPECT_LT(coverage, 0.95);
}

}  // namespace
}  // namespace lumaret
