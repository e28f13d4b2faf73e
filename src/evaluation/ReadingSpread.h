#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/SingleReadings.h"
#include "record/TestRecord.h"

namespace lumaret {

// How sure the figures of a test are, from the scatter of its single readings.

// The scatter of one zone's readings, in mm (as the mean takes them: in mm,
// doubled for a moving light source).
struct ZoneScatter {
  double mean = 0;
  double standardDeviation = 0;  // of the single readings (n − 1 in the divisor)
  double standardError = 0;      // of the mean: standardDeviation / √n
};

// The median and the 5 % and 95 % quantiles of one figure over the draws
// (linear interpolation between order statistics).
struct SpreadRange {
  double median = 0;
  double low = 0;   // 5 %
  double high = 0;  // 95 %
};

// One evaluation of a set of zone means, or the ranges of many.
template <typename Value>
struct SpreadFigures {
  Value c1{};                // mm, balanced
  Value peakToValley{};      // waves of 560 nm: the report's 1 / F
  Value rmsReport{};         // mm, against the report's parabola
  Value rmsLeastSquares{};   // mm, against the least-squares parabola
  Value strehl{};
  std::vector<Value> wavefrontError;  // mm, at the zone edges 0 … n
};

// What one method of drawing gives.
struct SpreadMethod {
  int draws = 0;
  int failedDraws = 0;  // draws whose evaluation failed (overflow), left out
  SpreadFigures<SpreadRange> ranges;
};

struct SpreadSettings {
  int draws = 10000;
  std::uint64_t seed = 1;
  int jobs = 1;  // threads; the results do not depend on it
  bool bootstrap = true;  // false: the Monte Carlo draws only
};

struct ReadingSpread {
  std::vector<ZoneScatter> zones;  // zones 1 … n at index 0 … n − 1
  // The evaluation of the means of the single readings, c1 balanced from 0 as
  // a load balances it.
  SpreadFigures<double> nominal;
  // False when each zone has one reading only: then there is no scatter, and
  // the two methods below are empty.
  bool hasScatter = false;
  SpreadMethod monteCarlo;  // each zone's mean drawn from N(mean, standardError²)
  SpreadMethod bootstrap;   // the measurement sets drawn with replacement
};

// The spread of the figures of `record` (its geometry and its single
// readings, which must be complete and of the record's zone count). Every draw
// is the whole evaluation, as a new measurement entry runs it: c1 balanced
// afresh, starting from the balanced c1 of the means; a draw whose evaluation
// fails is counted and left out. Draw i depends on the seed and i alone, so
// any number of jobs gives the same result. Throws std::invalid_argument for
// readings that do not fit the record or settings below 1, and the
// ConsoleError of an evaluation of the means that fails.
ReadingSpread readingSpread(const TestRecord& record, const SpreadSettings& settings = {});

// The Monte Carlo draws of the zone means of a test's single readings, as
// readingSpread makes them; draw i depends on the seed and i alone. Other
// analyses of the same readings (the conic fit) refit each draw through this,
// so that their draws are those of the spread.
class MeanDraws {
 public:
  // `readings` must be complete (see SingleReadings::complete).
  MeanDraws(const SingleReadings& readings, std::uint64_t seed);
  // False with one reading per zone: there is no scatter to draw from.
  bool hasScatter() const { return hasScatter_; }
  const std::vector<ZoneScatter>& zones() const { return zones_; }
  // The zone means of draw `draw` into means[1 … n]: each zone's mean from a
  // normal distribution about its mean with its standard error.
  void draw(std::uint64_t draw, ZoneArray& means) const;

 private:
  std::vector<ZoneScatter> zones_;
  std::uint64_t seed_;
  bool hasScatter_;
};

// Scatter of each zone's readings.
std::vector<ZoneScatter> zoneScatter(const SingleReadings& readings);

// The q-quantile (0 ≤ q ≤ 1) of `values`, which it reorders: linear
// interpolation between the order statistics at (N − 1) · q.
double quantile(std::vector<double>& values, double q);

}  // namespace lumaret
