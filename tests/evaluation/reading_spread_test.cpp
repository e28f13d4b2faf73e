// The spread of the figures from the single readings: the Monte Carlo spread
// against linear error propagation of the same model, reproducibility over
// seeds and jobs, and no scatter where there is none.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "evaluation/Evaluation.h"
#include "evaluation/ReadingSpread.h"
#include "support/BitsOf.h"

namespace lumaret {
namespace {

// A 200 mm f/5 mirror in six zones with a strong zonal error, read twice per
// zone on one diameter: each zone's two readings lie `halfSpread` mm either
// side of its mean, the first pass below in the odd zones and above in the
// even ones, so that the passes have the same mean (no offset between them)
// and every residual is ±halfSpread.
TestRecord zonalMirror(double halfSpread) {
  TestRecord record;
  record.dataValid = true;
  record.lightSource = lightSourceFixed;
  record.aperture = 200;
  record.focalLength = 1000;
  record.radiusOfCurvature = 2000;
  record.zoneCount = 6;
  record.zoneEdge = {0, 30, 50, 65, 78, 90, 100};
  // The zones' deviations from the paraboloid (mm): a raised zone 2 and a
  // turned edge, far larger than the scatter, so that the extreme zones of
  // the balancing and the reference parabola's two edges never change.
  const double deviation[] = {0, 0.30, 0.55, 0.20, 0.05, -0.10, -0.45};
  SingleReadings& readings = record.singleReadings;
  readings.unitChoice = 1;
  readings.unitFactor = 1;
  readings.diameterCount = 1;
  readings.measurementsPerZone = 2;
  readings.zoneCount = 6;
  readings.typed.resize(12);
  for (int k = 1; k <= 6; ++k) {
    const double h = (record.zoneEdge[k - 1] + record.zoneEdge[k]) / 2;
    record.zoneMeanRadius[k] = h;
    // Typed to hundredths, as a reader of the slide types them.
    const double mean = std::round((h * h / 2000 + 7.5 + deviation[k]) * 100) / 100;
    const double side = k % 2 == 1 ? halfSpread : -halfSpread;
    readings.typed[static_cast<std::size_t>(k - 1)] = mean - side;
    readings.typed[static_cast<std::size_t>(6 + k - 1)] = mean + side;
  }
  for (int k = 1; k <= 6; ++k) record.meanReading[k] = readings.zoneMean(k);
  return record;
}

// The evaluation's formulas, written out, for zone means M[k]: ideal reading
// s = H² / R, deviation d = M − s; c1 balances the largest and the smallest
// transverse aberration TA = (d − c1) · H / 2R; slope u = −2 · TA / R; the
// wavefront w[k] = w[k − 1] + (r[k] − r[k − 1]) · u[k]; the reference
// parabola through the edges i and j and the error e = A · r² + B − w.
struct ModelMirror {
  int n;
  std::vector<double> r, h;
  double radius;

  std::vector<double> transverse(const std::vector<double>& d, double c1) const {
    std::vector<double> ta(n + 1);
    for (int k = 1; k <= n; ++k) ta[k] = (d[k] - c1) * h[k] / (2 * radius);
    return ta;
  }

  // The pair (a, b) of zones that hold the largest and the smallest
  // transverse aberration once c1 balances them.
  std::pair<int, int> extremes(const std::vector<double>& d) const {
    for (int a = 1; a <= n; ++a) {
      for (int b = 1; b <= n; ++b) {
        if (a == b) continue;
        const double c1 = (d[a] * h[a] + d[b] * h[b]) / (h[a] + h[b]);
        const std::vector<double> ta = transverse(d, c1);
        bool holds = true;
        for (int k = 1; k <= n; ++k) holds = holds && ta[k] <= ta[a] && ta[k] >= ta[b];
        if (holds) return {a, b};
      }
    }
    return {0, 0};
  }

  std::vector<double> wavefront(const std::vector<double>& d, double c1) const {
    const std::vector<double> ta = transverse(d, c1);
    std::vector<double> w(n + 1, 0.0);
    for (int k = 1; k <= n; ++k) w[k] = w[k - 1] + (r[k] - r[k - 1]) * (-2 * ta[k] / radius);
    return w;
  }

  std::vector<double> error(const std::vector<double>& w, int i, int j) const {
    const double a = (w[j] - w[i]) / (r[j] * r[j] - r[i] * r[i]);
    const double b = w[i] - a * r[i] * r[i];
    std::vector<double> e(n + 1);
    for (int k = 0; k <= n; ++k) e[k] = a * r[k] * r[k] + b - w[k];
    return e;
  }

  // The pair of edges whose parabola leaves the smallest peak-to-valley error.
  std::pair<int, int> referencePair(const std::vector<double>& w) const {
    std::pair<int, int> best{0, 0};
    double smallest = INFINITY;
    for (int i = 1; i <= n; ++i) {
      for (int j = 0; j < i; ++j) {
        const std::vector<double> e = error(w, i, j);
        double hi = 0, lo = 0;
        for (double value : e) hi = std::max(hi, value), lo = std::min(lo, value);
        if (hi - lo < smallest) smallest = hi - lo, best = {i, j};
      }
    }
    return best;
  }
};

TEST(ReadingSpread, MonteCarloSpreadOfTheWavefrontErrorIsItsLinearPropagationWithStudentsT) {
  const double halfSpread = 0.004;  // mm
  const TestRecord record = zonalMirror(halfSpread);
  // The pooled scatter of a reading: 12 residuals of ±halfSpread over
  // (2 − 1) · (6 − 1) degrees of freedom; each mean's standard error that
  // over √2.
  const double degreesOfFreedom = 5;
  const double standardError = halfSpread * std::sqrt(12 / degreesOfFreedom) / std::sqrt(2.0);
  ModelMirror model{6, {}, {}, record.radiusOfCurvature};
  std::vector<double> d(7, 0.0);
  for (int k = 0; k <= 6; ++k) model.r.push_back(record.zoneEdge[k]);
  model.h.push_back(0);
  for (int k = 1; k <= 6; ++k) {
    model.h.push_back(record.zoneMeanRadius[k]);
    d[k] = record.meanReading[k] - model.h[k] * model.h[k] / model.radius;
  }
  const auto [a, b] = model.extremes(d);
  ASSERT_NE(a, 0);
  const double c1 = (d[a] * model.h[a] + d[b] * model.h[b]) / (model.h[a] + model.h[b]);
  const auto [i, j] = model.referencePair(model.wavefront(d, c1));

  // Everything is linear in the zone means while a, b, i and j stay: the
  // change of e at each edge for a unit change of the mean of zone z gives
  // its standard deviation for independent means. (The error does not
  // depend on c1 at all: a change of c1 adds a parabola to the wavefront.)
  std::vector<double> errorVariance(7, 0.0);
  for (int z = 1; z <= 6; ++z) {
    std::vector<double> unit(7, 0.0);
    unit[z] = 1;
    const double dc1 = (unit[a] * model.h[a] + unit[b] * model.h[b]) / (model.h[a] + model.h[b]);
    const std::vector<double> de = model.error(model.wavefront(unit, dc1), i, j);
    for (int k = 0; k <= 6; ++k) errorVariance[k] += de[k] * de[k] * standardError * standardError;
  }

  const ReadingSpread spread = readingSpread(record);
  ASSERT_TRUE(spread.hasScatter);
  for (const ZoneScatter& zone : spread.zones) {
    EXPECT_NEAR(zone.modelStandardError, standardError, 1e-12);
    EXPECT_EQ(zone.degreesOfFreedom, degreesOfFreedom);
    EXPECT_FALSE(zone.noScatter);
  }
  EXPECT_FALSE(spread.model.perZone);
  EXPECT_EQ(spread.monteCarlo.failedDraws, 0);
  // A linear function of the means, with the scatter known from 5 degrees of
  // freedom, has Student's t: its 5 % and 95 % quantiles lie t(0.95, 5) =
  // 2.0150 σ either side of the median.
  const double normalWidth = 2 * 2.0150483733330233;
  int spreadEdges = 0;
  for (int k = 0; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const SpreadRange& range = spread.monteCarlo.ranges.wavefrontError[static_cast<std::size_t>(k)];
    const double sigma = std::sqrt(errorVariance[k]);
    if (k == i || k == j) {
      // The reference parabola passes through these two edges in every draw.
      EXPECT_LT(std::fabs(range.high - range.low), 1e-15);
      continue;
    }
    ++spreadEdges;
    EXPECT_NEAR((range.high - range.low) / (normalWidth * sigma), 1, 0.05);
    EXPECT_NEAR(range.median, spread.nominal.wavefrontError[static_cast<std::size_t>(k)], 0.1 * sigma);
  }
  EXPECT_EQ(spreadEdges, 5);
}

// Every number of two spreads, bit for bit.
void expectSame(const SpreadMethod& x, const SpreadMethod& y) {
  const auto same = [](const SpreadRange& p, const SpreadRange& q) {
    EXPECT_EQ(p.median, q.median);
    EXPECT_EQ(p.low, q.low);
    EXPECT_EQ(p.high, q.high);
  };
  EXPECT_EQ(x.draws, y.draws);
  same(x.ranges.c1, y.ranges.c1);
  same(x.ranges.peakToValley, y.ranges.peakToValley);
  same(x.ranges.rmsReport, y.ranges.rmsReport);
  same(x.ranges.rmsLeastSquares, y.ranges.rmsLeastSquares);
  same(x.ranges.strehl, y.ranges.strehl);
  ASSERT_EQ(x.ranges.wavefrontError.size(), y.ranges.wavefrontError.size());
  for (std::size_t k = 0; k < x.ranges.wavefrontError.size(); ++k) {
    same(x.ranges.wavefrontError[k], y.ranges.wavefrontError[k]);
  }
}

TEST(ReadingSpread, TheSameSeedGivesTheSameSpreadOnAnyNumberOfJobs) {
  TestRecord record = zonalMirror(0.01);
  // Five measurements on two diameters, not all alike, for the bootstrap.
  SingleReadings& readings = record.singleReadings;
  readings.diameterCount = 2;
  readings.measurementsPerZone = 5;
  const std::vector<double> pass = readings.typed;
  readings.typed.clear();
  for (int set = 0; set < 10; ++set) {
    for (int zone = 1; zone <= 6; ++zone) {
      readings.typed.push_back(pass[static_cast<std::size_t>((set % 2) * 6 + zone - 1)] + 0.001 * set * zone);
    }
  }
  for (int k = 1; k <= 6; ++k) record.meanReading[k] = readings.zoneMean(k);

  SpreadSettings one;
  one.draws = 3000;
  one.seed = 42;
  SpreadSettings many = one;
  many.jobs = 4;
  const ReadingSpread single = readingSpread(record, one);
  const ReadingSpread parallel = readingSpread(record, many);
  expectSame(single.monteCarlo, parallel.monteCarlo);
  ASSERT_EQ(single.bootstrap.draws, 3000);
  expectSame(single.bootstrap, parallel.bootstrap);

  SpreadSettings other = one;
  other.seed = 43;
  EXPECT_NE(readingSpread(record, other).monteCarlo.ranges.c1.low, single.monteCarlo.ranges.c1.low);
}

TEST(ReadingSpread, NoScatterIsInventedWhereThereIsNone) {
  // One reading per zone: the scatter cannot be known.
  TestRecord single = zonalMirror(0);
  single.singleReadings.measurementsPerZone = 1;
  single.singleReadings.typed.resize(6);
  const ReadingSpread none = readingSpread(single);
  EXPECT_FALSE(none.hasScatter);
  EXPECT_EQ(none.monteCarlo.draws, 0);
  EXPECT_EQ(none.bootstrap.draws, 0);
  EXPECT_EQ(none.zones[0].standardDeviation, 0);

  // Readings that agree exactly, typed to 0.01 mm: no range of zero width,
  // but the scatter of the typing step, said so.
  const TestRecord alike = zonalMirror(0);
  const ReadingSpread still = readingSpread(alike);
  ASSERT_TRUE(still.hasScatter);
  EXPECT_TRUE(still.model.leastScatterTaken);
  EXPECT_DOUBLE_EQ(still.model.resolution, 0.01);
  for (const ZoneScatter& zone : still.zones) {
    EXPECT_TRUE(zone.noScatter);
    EXPECT_DOUBLE_EQ(zone.modelScatter, 0.01 / std::sqrt(12.0));
  }
  EXPECT_LT(still.monteCarlo.ranges.peakToValley.low, still.monteCarlo.ranges.peakToValley.high);
  EXPECT_LT(still.monteCarlo.ranges.c1.low, still.monteCarlo.ranges.c1.high);
}

TEST(ReadingSpread, AShiftOfAWholePassIsNotScatter) {
  // The second pass read 0.03 mm further in every zone (the slide moved, the
  // mirror did not): the same figure, and the spread of two identical passes.
  const TestRecord alike = zonalMirror(0);
  TestRecord shifted = alike;
  for (std::size_t i = 6; i < 12; ++i) shifted.singleReadings.typed[i] += 0.03;
  for (int k = 1; k <= 6; ++k) shifted.meanReading[k] = shifted.singleReadings.zoneMean(k);
  SpreadSettings settings;
  settings.draws = 2000;
  const ReadingSpread still = readingSpread(alike, settings);
  const ReadingSpread moved = readingSpread(shifted, settings);
  EXPECT_TRUE(moved.model.leastScatterTaken);
  EXPECT_NEAR(moved.nominal.peakToValley, still.nominal.peakToValley, 1e-12);
  EXPECT_NEAR(moved.monteCarlo.ranges.peakToValley.low, still.monteCarlo.ranges.peakToValley.low, 1e-9);
  EXPECT_NEAR(moved.monteCarlo.ranges.peakToValley.high, still.monteCarlo.ranges.peakToValley.high, 1e-9);
}

TEST(ReadingSpread, ZonesThatPlainlyScatterDifferentlyKeepTheirOwnScatter) {
  // Five passes; zone 4 scatters by ten times the others.
  TestRecord record = zonalMirror(0);
  SingleReadings& readings = record.singleReadings;
  const std::vector<double> pass(readings.typed.begin(), readings.typed.begin() + 6);
  readings.measurementsPerZone = 5;
  readings.typed.clear();
  const double pattern[5][6] = {{1, -1, 2, -2, 1, 0}, {-1, 2, -1, 1, 0, -1}, {0, -1, -1, 2, -1, 1},
                                {2, 0, 1, -1, -1, 1}, {-2, 0, -1, 0, 1, -1}};
  for (int p = 0; p < 5; ++p) {
    for (int zone = 0; zone < 6; ++zone) {
      const double size = zone == 3 ? 0.05 : 0.005;
      readings.typed.push_back(pass[static_cast<std::size_t>(zone)] + size * pattern[p][zone]);
    }
  }
  for (int k = 1; k <= 6; ++k) record.meanReading[k] = readings.zoneMean(k);
  SpreadSettings settings;
  settings.draws = 200;
  const ReadingSpread spread = readingSpread(record, settings);
  EXPECT_TRUE(spread.model.perZone);
  EXPECT_LT(spread.model.homogeneity, 0.01);
  // (Removing each pass's offset lends a sixth of zone 4's residuals to the others.)
  EXPECT_GT(spread.zones[3].modelScatter, 3 * spread.zones[0].modelScatter);
  EXPECT_DOUBLE_EQ(spread.zones[0].degreesOfFreedom, 4 * 5 / 6.0);
  // Five passes on one diameter: the bootstrap is shown.
  EXPECT_EQ(spread.bootstrapAbsence, BootstrapAbsence::none);
  EXPECT_EQ(spread.bootstrap.draws, 200);
}

TEST(ReadingSpread, TheBootstrapDrawsThePassesWithinEachDiameter) {
  // Two diameters of five passes each; the passes of a diameter agree, the
  // diameters differ (an astigmatic mirror): drawn within each diameter, the
  // means never change; drawn across them, they would.
  TestRecord record = zonalMirror(0);
  SingleReadings& readings = record.singleReadings;
  const std::vector<double> pass(readings.typed.begin(), readings.typed.begin() + 6);
  readings.diameterCount = 2;
  readings.measurementsPerZone = 5;
  readings.typed.clear();
  for (int set = 0; set < 10; ++set) {
    for (int zone = 0; zone < 6; ++zone) {
      readings.typed.push_back(pass[static_cast<std::size_t>(zone)] + (set < 5 ? 0.02 : -0.02) * (zone % 2));
    }
  }
  for (int k = 1; k <= 6; ++k) record.meanReading[k] = readings.zoneMean(k);
  SpreadSettings settings;
  settings.draws = 300;
  const ReadingSpread spread = readingSpread(record, settings);
  ASSERT_EQ(spread.bootstrapAbsence, BootstrapAbsence::none);
  EXPECT_NEAR(spread.bootstrap.ranges.peakToValley.low, spread.nominal.peakToValley, 1e-12);
  EXPECT_NEAR(spread.bootstrap.ranges.peakToValley.high, spread.nominal.peakToValley, 1e-12);

  // Fewer than five passes on a diameter: no bootstrap, and why.
  readings.measurementsPerZone = 3;
  readings.typed.resize(2 * 3 * 6);
  for (int k = 1; k <= 6; ++k) record.meanReading[k] = readings.zoneMean(k);
  const ReadingSpread fewer = readingSpread(record, settings);
  EXPECT_EQ(fewer.bootstrapAbsence, BootstrapAbsence::tooFewPasses);
  EXPECT_EQ(fewer.bootstrap.draws, 0);
}

TEST(ReadingSpread, TheTypingStepIsThatOfTheReadingWithTheMostDecimals) {
  struct Case {
    std::vector<double> typed;
    double factor;
    bool doubled;
    double step;
  };
  const Case cases[] = {
      {{5, 6, 7}, 1, false, 1},
      {{5.03, 5.2, 5.91}, 1, false, 0.01},
      {{5.03, 5.2, 5.91}, 1, true, 0.02},
      {{150, 152, 149}, 0.01, false, 0.01},
      {{0.3937, 0.4}, 25.4, false, 0.00254},
      {{1.0 / 3}, 1, false, 1e-6},
  };
  for (const Case& c : cases) {
    SingleReadings readings;
    readings.unitFactor = c.factor;
    readings.doubled = c.doubled;
    readings.typed = c.typed;
    EXPECT_NEAR(typingResolution(readings), c.step, c.step * 1e-12) << c.typed.front();
  }
}

TEST(ReadingSpread, ZoneScatterTakesTheReadingsInMillimetresAsTheMeanDoes) {
  // Two readings of 150 and 152 mm/100 with a moving light source: 3.00 and
  // 3.04 mm, mean 3.02, standard deviation 0.02 · √2, standard error 0.02.
  SingleReadings readings;
  readings.unitChoice = 2;
  readings.unitFactor = 0.01;
  readings.doubled = true;
  readings.diameterCount = 2;
  readings.measurementsPerZone = 1;
  readings.zoneCount = 1;
  readings.typed = {150, 152};
  const std::vector<ZoneScatter> zones = zoneScatter(readings);
  ASSERT_EQ(zones.size(), 1u);
  EXPECT_DOUBLE_EQ(zones[0].mean, 3.02);
  EXPECT_NEAR(zones[0].standardDeviation, 0.02 * std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(zones[0].standardError, 0.02, 1e-15);
}

TEST(ReadingSpread, QuantilesInterpolateBetweenOrderStatistics) {
  struct Case {
    std::vector<double> values;
    double q;
    double expected;
  };
  const Case cases[] = {
      {{7}, 0.05, 7},
      {{4, 1, 3, 2}, 0, 1},
      {{4, 1, 3, 2}, 1, 4},
      {{4, 1, 3, 2}, 0.5, 2.5},
      {{4, 1, 3, 2}, 0.05, 1.15},
      {{10, 0, 20, 30, 40}, 0.95, 38},
  };
  for (const Case& c : cases) {
    std::vector<double> values = c.values;
    EXPECT_DOUBLE_EQ(quantile(values, c.q), c.expected) << c.q;
  }
}

// The range's three quantiles come from nested partitions; they must be those
// of `quantile` to the bit, for every count (the positions of the 5 % and 95 %
// quantiles meet the median's for very few values) and with repeated values.
using testing::bitsOf;

TEST(ReadingSpread, TheRangeHasTheQuantilesOfEachAlone) {
  std::mt19937_64 random(31);
  for (const int count : {1, 2, 3, 4, 5, 6, 19, 20, 21, 22, 39, 40, 41, 100, 1001, 10000}) {
    for (const bool repeated : {false, true}) {
      std::vector<double> values(static_cast<std::size_t>(count));
      for (double& value : values) {
        value = repeated ? static_cast<double>(random() % 4) : std::ldexp(static_cast<double>(random() >> 11), -53) - 0.5;
      }
      std::vector<double> alone = values;
      const double low = quantile(alone, 0.05);
      const double median = quantile(alone, 0.5);
      const double high = quantile(alone, 0.95);
      const SpreadRange range = spreadRange(values);
      EXPECT_EQ(bitsOf(range.low), bitsOf(low)) << count;
      EXPECT_EQ(bitsOf(range.median), bitsOf(median)) << count;
      EXPECT_EQ(bitsOf(range.high), bitsOf(high)) << count;
    }
  }
}

}  // namespace
}  // namespace lumaret
