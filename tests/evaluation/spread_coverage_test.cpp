// Does the spread hold the truth? Synthetic tests of mirrors of known shape,
// read with scatter and a slide offset per pass and typed to 0.01 mm: each
// range the spread shows holds the true peak-to-valley error and the true
// RMS in about 90 % of the tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "evaluation/ReadingSpread.h"

namespace lumaret {
namespace {

// A 200 mm f/5 mirror in six zones; its true reading in each zone is the
// paraboloid's h²/R times `correction` plus a bump on zone 3 (mm).
struct Mirror {
  const char* name;
  double correction;
  double bump;
};

constexpr Mirror goodMirror{"good", 1.0, 0.3};
constexpr Mirror underCorrected{"under-corrected", 0.85, 0.0};

constexpr double readingScatter = 0.02;  // mm, of one reading
constexpr double passOffset = 0.03;      // mm, standard deviation of a pass's slide offset
constexpr double typingStep = 0.01;      // mm

TestRecord mirrorRecord(const Mirror& mirror) {
  TestRecord record;
  record.dataValid = true;
  record.lightSource = lightSourceFixed;
  record.aperture = 200;
  record.focalLength = 1000;
  record.radiusOfCurvature = 2000;
  record.zoneCount = 6;
  record.zoneEdge = {0, 35, 50, 62, 72, 82, 100};
  for (int k = 1; k <= 6; ++k) {
    const double h = (record.zoneEdge[k - 1] + record.zoneEdge[k]) / 2;
    record.zoneMeanRadius[k] = h;
    record.meanReading[k] = 8 + mirror.correction * h * h / 2000 + (k == 3 ? mirror.bump : 0);
  }
  return record;
}

// The figures of the true readings: a test read once, exactly.
SpreadFigures<double> trueFigures(const TestRecord& truth) {
  TestRecord record = truth;
  SingleReadings& readings = record.singleReadings;
  readings = {1, 1, false, 1, 1, 6, {}};
  for (int k = 1; k <= 6; ++k) readings.typed.push_back(truth.meanReading[k]);
  return readingSpread(record).nominal;
}

// The second diameter of an astigmatic mirror reads this much (mm) further
// out in zone k, times (k − 3.5): its own profile, which the evaluation
// averages with the first.
constexpr double astigmatism = 0.01;

// One synthetic test: `passes` passes on each of `diameters` diameters, each
// pass with its offset, each reading with its scatter, typed to 0.01 mm. On
// two diameters the truth is the mean of the two profiles.
TestRecord syntheticTest(const TestRecord& truth, int diameters, int passes, std::mt19937_64& random) {
  std::normal_distribution<double> normal;
  TestRecord record = truth;
  SingleReadings& readings = record.singleReadings;
  readings = {1, 1, false, diameters, passes, 6, {}};
  for (int p = 0; p < diameters * passes; ++p) {
    const double offset = passOffset * normal(random);
    const double side = diameters == 1 ? 0 : (p < passes ? -0.5 : 0.5);
    for (int k = 1; k <= 6; ++k) {
      const double reading = truth.meanReading[k] + side * astigmatism * (k - 3.5) + offset +
                             readingScatter * normal(random);
      readings.typed.push_back(std::round(reading / typingStep) * typingStep);
    }
  }
  for (int k = 1; k <= 6; ++k) record.meanReading[k] = readings.zoneMean(k);
  return record;
}

struct Coverage {
  int shown = 0;
  int peakToValley = 0;
  int rms = 0;
  double share(int held) const { return shown ? static_cast<double>(held) / shown : 0; }
};

void count(Coverage& coverage, const SpreadMethod& method, const SpreadFigures<double>& truth) {
  if (method.draws == 0) return;
  ++coverage.shown;
  const auto holds = [](const SpreadRange& range, double value) { return range.low <= value && value <= range.high; };
  coverage.peakToValley += holds(method.ranges.peakToValley, truth.peakToValley);
  coverage.rms += holds(method.ranges.rmsReport, truth.rmsReport);
}

// Synthetic tests per case, and draws per test: the 5 % and 95 % quantiles
// of 200 draws scatter by about a tenth of a σ, which moves the coverage by
// less than a point.
constexpr int testsPerCase = 300;
constexpr int drawsPerTest = 200;

TEST(SpreadCoverage, EachRangeShownHoldsTheTruePeakToValleyAndRmsInNinetyPercentOfTests) {
  for (const Mirror& mirror : {goodMirror, underCorrected}) {
    const TestRecord truth = mirrorRecord(mirror);
    const SpreadFigures<double> trueValues = trueFigures(truth);
    // Readings per zone on one diameter, and five on each of two.
    struct Reading {
      int diameters;
      int passes;
    };
    for (const Reading reading : {Reading{1, 2}, Reading{1, 3}, Reading{1, 5}, Reading{2, 5}}) {
      const int passes = reading.passes;
      SCOPED_TRACE(std::string(mirror.name) + ", " + std::to_string(reading.diameters) + " × " +
                   std::to_string(passes) + " readings per zone");
      std::mt19937_64 random(20261225 + 10 * reading.diameters + passes);
      Coverage monteCarlo;
      Coverage bootstrap;
      for (int t = 0; t < testsPerCase; ++t) {
        const TestRecord test = syntheticTest(truth, reading.diameters, passes, random);
        SpreadSettings settings;
        settings.draws = drawsPerTest;
        settings.seed = static_cast<std::uint64_t>(t) + 1;
        const ReadingSpread spread = readingSpread(test, settings);
        ASSERT_TRUE(spread.hasScatter);
        count(monteCarlo, spread.monteCarlo, trueValues);
        count(bootstrap, spread.bootstrap, trueValues);
      }
      std::printf("%-16s %d × %d readings: P-V 1/%.1f, Monte Carlo P-V %.1f %%, RMS %.1f %%; bootstrap %s\n", mirror.name,
                  reading.diameters, passes, 1 / trueValues.peakToValley, 100 * monteCarlo.share(monteCarlo.peakToValley),
                  100 * monteCarlo.share(monteCarlo.rms),
                  bootstrap.shown ? (std::to_string(100 * bootstrap.share(bootstrap.peakToValley)) + " %, " +
                                     std::to_string(100 * bootstrap.share(bootstrap.rms)) + " %")
                                        .c_str()
                                  : "not shown");
      ASSERT_EQ(monteCarlo.shown, testsPerCase);
      for (const Coverage* coverage : {&monteCarlo, &bootstrap}) {
        if (coverage->shown == 0) continue;
        EXPECT_GE(coverage->share(coverage->peakToValley), 0.85);
        EXPECT_LE(coverage->share(coverage->peakToValley), 0.95);
        EXPECT_GE(coverage->share(coverage->rms), 0.85);
        EXPECT_LE(coverage->share(coverage->rms), 0.95);
      }
    }
  }
}

}  // namespace
}  // namespace lumaret
