// The spread of the figures from the single readings: the Monte Carlo spread
// against linear error propagation of the same model, reproducibility over
// seeds and jobs, and no scatter where there is none.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "evaluation/Evaluation.h"
#include "evaluation/ReadingSpread.h"

namespace lumaret {
namespace {

// A 200 mm f/5 mirror in six zones with a strong zonal error, read twice per
// zone on one diameter: each zone's two readings lie `halfSpread` mm either
// side of its mean, so the standard error of every mean is exactly
// halfSpread (standard deviation √2 · halfSpread, over √2 readings).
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
    const double mean = h * h / 2000 + 7.5 + deviation[k];
    readings.typed[static_cast<std::size_t>(k - 1)] = mean - halfSpread;
    readings.typed[static_cast<std::size_t>(6 + k - 1)] = mean + halfSpread;
  }
  for (int k = 1; k <= 6; ++k) record.meanReading[k] = readings.zoneMean(k);
  evaluate(record);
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

TEST(ReadingSpread, MonteCarloSpreadOfTheWavefrontErrorIsItsLinearPropagation) {
  const double standardError = 0.004;  // mm, of each zone's mean
  const TestRecord record = zonalMirror(standardError);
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
  for (const ZoneScatter& zone : spread.zones) EXPECT_NEAR(zone.standardError, standardError, 1e-12);
  EXPECT_EQ(spread.monteCarlo.failedDraws, 0);
  // For a normal distribution the 5 % and 95 % quantiles lie 1.6449 σ either
  // side of the median.
  const double normalWidth = 2 * 1.6448536269514722;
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
  // Three measurements on two diameters, not all alike, for the bootstrap.
  SingleReadings& readings = record.singleReadings;
  readings.diameterCount = 2;
  readings.measurementsPerZone = 3;
  const std::vector<double> pass = readings.typed;
  readings.typed.clear();
  for (int set = 0; set < 6; ++set) {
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

  // Readings that agree exactly: a scatter of zero, and figures that do not move.
  const TestRecord alike = zonalMirror(0);
  const ReadingSpread still = readingSpread(alike);
  ASSERT_TRUE(still.hasScatter);
  for (const SpreadMethod* method : {&still.monteCarlo, &still.bootstrap}) {
    EXPECT_EQ(method->ranges.c1.low, method->ranges.c1.high);
    EXPECT_EQ(method->ranges.peakToValley.low, still.nominal.peakToValley);
    EXPECT_EQ(method->ranges.peakToValley.high, still.nominal.peakToValley);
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

}  // namespace
}  // namespace lumaret
