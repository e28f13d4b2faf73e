#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "evaluation/BalancingWindow.h"
#include "evaluation/Evaluation.h"
#include "evaluation/WavefrontStatistics.h"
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
  // What the spread draws from (see ScatterModel): the scatter of one reading
  // once each pass's own offset is removed, pooled over the zones unless they
  // scatter differently, never below the least scatter; its degrees of
  // freedom; the standard error of the zone's mean from it, and the half
  // width of the mean's 90 % range (Student's t for those degrees of freedom).
  double modelScatter = 0;
  double degreesOfFreedom = 0;
  double modelStandardError = 0;
  double halfWidth90 = 0;
  bool noScatter = false;  // the zone's readings agree after the offsets: the least scatter taken
};

// How the scatter of a reading is estimated from the readings of a test.
// A pass is one measurement over all zones of one diameter. A reading is
// taken as the zone's true reading on its diameter, plus an offset of its
// pass (the slide moved between passes: c1 takes it up, the figure does not
// change), plus a scatter of its own. The residuals after both are removed
// estimate that scatter, pooled over the zones; each zone has its own where
// the zones plainly differ (Bartlett's test at 1 %). With one measurement per
// diameter the two diameters are the repeats.
struct ScatterModel {
  int passesPerDiameter = 0;        // measurements per zone and diameter
  bool passOffsetsRemoved = false;  // false for one zone: an offset is not told from scatter
  bool diametersAsRepeats = false;  // one measurement on each of two diameters
  bool perZone = false;             // the zones scatter differently
  double homogeneity = 1;           // Bartlett's p value for one scatter of all zones
  double degreesOfFreedom = 0;      // of the pooled estimate
  double pooledScatter = 0;         // mm, as estimated, before the least scatter
  // The typing step of the readings in mm (0.01 mm for readings typed to
  // hundredths) and the least scatter taken from it: the scatter of a
  // rounding to that step, step / √12. Readings that repeat exactly show less.
  double resolution = 0;
  double leastScatter = 0;
  bool leastScatterTaken = false;  // the pooled scatter, or a zone's, was below it
};

// Why the bootstrap is not shown.
enum class BootstrapAbsence {
  none,             // it is shown
  turnedOff,        // not asked for (SpreadSettings::bootstrap)
  tooFewPasses,     // fewer than bootstrapLeastPasses passes on a diameter
};

// Passes per diameter below which resampling them says little: with n passes
// there are only (2n − 1)! / (n! (n − 1)!) different draws (3 for 2 passes).
inline constexpr int bootstrapLeastPasses = 5;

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

// The zone means of the Monte Carlo draws of a spread, kept so that another
// analysis of the same readings and seed (the conic fit's range of K in the
// test record) takes them rather than drawing them again: they are
// MeanDraws(readings, seed)'s draws 0 … N − 1 to the bit.
struct KeptMeanDraws {
  SingleReadings readings;        // whose draws; empty until a spread has kept them
  std::uint64_t seed = 0;
  std::vector<ZoneArray> means;   // draw i at index i, zones 1 … n

  // True where these are the draws 0 … count − 1 of MeanDraws(readings, seed).
  bool holds(const SingleReadings& of, std::uint64_t seedOf, int count) const;
};

struct SpreadSettings {
  int draws = 10000;
  std::uint64_t seed = 1;
  int jobs = 1;  // threads; the results do not depend on it
  bool bootstrap = true;  // false: the Monte Carlo draws only
  KeptMeanDraws* keepMeans = nullptr;  // where given, the Monte Carlo means are kept there
};

struct ReadingSpread {
  std::vector<ZoneScatter> zones;  // zones 1 … n at index 0 … n − 1
  // The evaluation of the means of the single readings, c1 balanced from 0 as
  // a load balances it.
  SpreadFigures<double> nominal;
  // False when each zone has one reading only: then there is no scatter, and
  // the two methods below are empty.
  bool hasScatter = false;
  ScatterModel model;
  // Each draw: the scatter drawn from its distribution given the residuals
  // (scaled inverse chi-square for the degrees of freedom), then each zone's
  // mean from a normal distribution about the mean with that scatter / √n;
  // so the ranges have Student's t where few readings leave the scatter uncertain.
  SpreadMethod monteCarlo;
  // The passes drawn with replacement within each diameter, their deviations
  // from the diameter's mean widened by √(n / (n − 1)); empty unless shown.
  SpreadMethod bootstrap;
  BootstrapAbsence bootstrapAbsence = BootstrapAbsence::none;
  // Zone edges that keep the RMS and Strehl figures from being taken: those
  // are then NaN in the nominal figures and in the ranges.
  EdgeFault edgeFault = EdgeFault::none;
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
  const ScatterModel& model() const { return model_; }
  // The zone means of draw `draw` into means[1 … n], as ReadingSpread's
  // Monte Carlo draws them.
  void draw(std::uint64_t draw, ZoneArray& means) const;

 private:
  ScatterModel model_;  // before zones_, which are made with it
  std::vector<ZoneScatter> zones_;
  std::uint64_t seed_;
  bool hasScatter_;
};

// One draw's evaluation as readingSpread makes it, for many sets of zone
// means of one test: c1 balanced afresh from `startC1`, the zone pass, the
// reference parabola and the statistics, with what the test's geometry alone
// decides worked out once and nothing allocated per draw. Its figures are to
// the bit those of `evaluate` and `wavefrontStatisticsWherePossible` of the
// test with these means and c1 balanced from `startC1`; a draw fails where
// that evaluation raises a ConsoleError or its balancing does not converge.
// `test` must outlive this and have been evaluated (the evaluation's checks
// of its geometry alone passed); the constructor raises what they raise.
class DrawEvaluation {
 public:
  explicit DrawEvaluation(const TestRecord& test);
  // False where the draw fails; `figures` keeps its storage from draw to draw.
  bool evaluate(const ZoneArray& meanReading, double startC1, SpreadFigures<double>& figures);

 private:
  const TestRecord& test_;
  double airyRadius_;
  ZoneBalancer balancer_;
  EdgeStatistics statistics_;
  Evaluation work_;  // the wavefront and the reference parabola of the last draw
};

// Scatter of each zone's readings, and the model the spread draws from.
std::vector<ZoneScatter> zoneScatter(const SingleReadings& readings, ScatterModel* model = nullptr);

// The typing step of the readings in mm: 10^−d mm per typed unit for the most
// decimals d any reading was typed with (at most 6), times the unit factor and
// doubled for a moving light source.
double typingResolution(const SingleReadings& readings);

// The q-quantile (0 ≤ q ≤ 1) of `values`, which it reorders: linear
// interpolation between the order statistics at (N − 1) · q.
double quantile(std::vector<double>& values, double q);

// The 5 %, 50 % and 95 % quantiles of `values` (reordered), each as `quantile`
// gives it, from fewer partitions; all 0 for no values.
SpreadRange spreadRange(std::vector<double>& values);

// The q-quantiles of `values` for each q of `levels` into `results`, each the
// number `quantile` gives, without reordering them: one pass sorts the values
// into buckets of equal width between the smallest and the largest, and only
// the few buckets that hold the order statistics are selected in. False, and
// nothing given, where that cannot be sure to give the same bits: for NaN,
// for an order statistic of 0 (−0 and +0 compare equal, so which one a
// selection lands on depends on its order of work), for few values, and where
// one bucket holds many of them; the caller then takes `quantile`'s way.
bool bucketQuantiles(const std::vector<double>& values, std::span<const double> levels, std::span<double> results);

}  // namespace lumaret
