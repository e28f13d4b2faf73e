#include "evaluation/ReadingSpread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "base/ControlFlow.h"
#include "evaluation/Distributions.h"
#include "evaluation/Evaluation.h"
#include "evaluation/Wavefront.h"
#include "evaluation/WavefrontStatistics.h"
#include "evaluation/ZoneReduction.h"

namespace lumaret {

namespace {

// SplitMix64: a small generator whose whole state is one counter, so draw i
// starts from a state made of the seed and i alone.
class DrawRandom {
 public:
  DrawRandom(std::uint64_t seed, std::uint64_t draw) : state_(mix(seed ^ mix(draw + 0x632be59bd9b4e019ULL))) {}

  std::uint64_t next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    return mix(state_);
  }
  // Uniform in (0, 1): 53 random bits, never 0.
  double open() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
  // Uniform in 0 … count − 1 (count below 2^31): the top 32 bits scaled.
  int below(int count) { return static_cast<int>(((next() >> 32) * static_cast<std::uint64_t>(count)) >> 32); }
  // Standard normal, by the Box–Muller transform; the second value of each
  // pair is kept for the next call.
  double normal() {
    if (spare_) {
      const double value = *spare_;
      spare_.reset();
      return value;
    }
    const double radius = std::sqrt(-2 * std::log(open()));
    const double angle = 2 * std::numbers::pi * open();
    spare_ = radius * std::sin(angle);
    return radius * std::cos(angle);
  }
  // Chi-square with ν degrees of freedom (any ν > 0): twice a gamma variable
  // of shape ν / 2, by Marsaglia and Tsang's method; a shape below 1 is
  // raised by one and brought back by U^(1/shape).
  double chiSquare(double nu) {
    double shape = nu / 2;
    double boost = 1;
    if (shape < 1) {
      boost = std::pow(open(), 1 / shape);
      shape += 1;
    }
    const double d = shape - 1.0 / 3;
    const double c = 1 / std::sqrt(9 * d);
    while (true) {
      double x = 0;
      double v = 0;
      do {
        x = normal();
        v = 1 + c * x;
      } while (v <= 0);
      v = v * v * v;
      const double u = open();
      if (std::log(u) < 0.5 * x * x + d - d * v + d * std::log(v)) return 2 * d * v * boost;
    }
  }

 private:
  static std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
  std::optional<double> spare_;
};

// Readings are typed with at most this many decimals, as far as the typing
// step is concerned.
constexpr int maximumTypedDecimals = 6;
// Below this p value of Bartlett's test each zone keeps its own scatter.
constexpr double homogeneityLevel = 0.01;

// The seeds of the two methods differ, so their draws are independent.
constexpr std::uint64_t bootstrapSeedOffset = 0x5bd1e9955bd1e995ULL;

// The figures of an evaluation of `work` that succeeded: its statistics as
// given, the wavefront error and the peak-to-valley error as the figure F
// divides it: λ / F.
void takeFigures(const TestRecord& work, const Evaluation& evaluation, const WavefrontStatistics& statistics,
                 SpreadFigures<double>& figures) {
  figures.c1 = evaluation.c1;
  double hi = 0;
  double lo = 0;
  const int n = work.zoneCount;
  figures.wavefrontError.resize(static_cast<std::size_t>(n) + 1);
  for (int k = 0; k <= n; ++k) {
    const double error = evaluation.wavefrontError[k];
    figures.wavefrontError[static_cast<std::size_t>(k)] = error;
    hi = error > hi ? error : hi;
    lo = error < lo ? error : lo;
  }
  figures.peakToValley = (std::fabs(hi) + std::fabs(lo)) / testWavelength;
  figures.rmsReport = statistics.rmsReport;
  figures.rmsLeastSquares = statistics.rmsLeastSquares;
  figures.strehl = statistics.strehl;
}

// Evaluates `work` (whose meanReading has been set) with c1 balanced afresh
// from `startC1`, as a measurement entry has it evaluated, and takes its
// figures; raises what the evaluation raises, and a balancing that does not
// converge as an overflow. The evaluation of the means takes this way, so
// that its errors are the evaluation's own; the draws take DrawEvaluation's.
void evaluateDraw(TestRecord& work, double startC1, SpreadFigures<double>& figures) {
  work.c1 = C1Choice::balanceFrom(startC1);
  const Evaluation evaluation = evaluate(work);
  requireConverged(evaluation);
  takeFigures(work, evaluation, wavefrontStatisticsWherePossible(work, evaluation), figures);
}

// Per-draw results, one column per figure; a failed draw is marked.
struct DrawTable {
  DrawTable(int draws, int edges)
      : c1(draws), peakToValley(draws), rmsReport(draws), rmsLeastSquares(draws), strehl(draws),
        wavefrontError(static_cast<std::size_t>(edges), std::vector<double>(draws)), failed(draws) {}

  void store(int i, const SpreadFigures<double>& figures) {
    c1[i] = figures.c1;
    peakToValley[i] = figures.peakToValley;
    rmsReport[i] = figures.rmsReport;
    rmsLeastSquares[i] = figures.rmsLeastSquares;
    strehl[i] = figures.strehl;
    for (std::size_t k = 0; k < wavefrontError.size(); ++k) wavefrontError[k][i] = figures.wavefrontError[k];
  }

  std::vector<double> c1, peakToValley, rmsReport, rmsLeastSquares, strehl;
  std::vector<std::vector<double>> wavefrontError;
  std::vector<char> failed;
};

SpreadRange rangeOf(const std::vector<double>& column, const std::vector<char>& failed, bool anyFailed) {
  constexpr std::array<double, 3> levels{0.05, 0.5, 0.95};
  std::array<double, 3> results{};
  std::vector<double> values;
  if (anyFailed) {
    values.reserve(column.size());
    for (std::size_t i = 0; i < column.size(); ++i) {
      if (!failed[i]) values.push_back(column[i]);
    }
  }
  if (bucketQuantiles(anyFailed ? values : column, levels, results)) return {results[1], results[0], results[2]};
  if (!anyFailed) values = column;
  return spreadRange(values);
}

}  // namespace

SpreadRange spreadRange(std::vector<double>& values) {
  if (values.empty()) return {};
  // A figure the test's zone edges do not allow is no number in every draw.
  if (std::isnan(values.front())) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    return {none, none, none};
  }
  // The three quantiles as `quantile` gives them, from one partition of all
  // values at the median and one of each half, rather than three of all.
  const std::size_t count = values.size();
  const auto at = [&](std::size_t k) { return values.begin() + static_cast<std::ptrdiff_t>(k); };
  const auto positionOf = [&](double q) { return (static_cast<double>(count) - 1) * q; };
  const auto belowOf = [&](double q) { return static_cast<std::size_t>(std::floor(positionOf(q))); };
  const auto blend = [&](double q, std::size_t below, double lower, double upper) {
    return lower + (positionOf(q) - static_cast<double>(below)) * (upper - lower);
  };
  const std::size_t middle = belowOf(0.5);
  std::nth_element(at(0), at(middle), at(count));
  const double middleLower = values[middle];
  const double middleUpper = middle + 1 < count ? *std::min_element(at(middle + 1), at(count)) : middleLower;
  SpreadRange range;
  range.median = blend(0.5, middle, middleLower, middleUpper);
  // Everything before the median is no larger than it, everything after no smaller.
  const std::size_t low = belowOf(0.05);
  if (low == middle) {
    range.low = blend(0.05, low, middleLower, middleUpper);
  } else {
    std::nth_element(at(0), at(low), at(middle));
    const double upper = low + 1 < middle ? *std::min_element(at(low + 1), at(middle)) : middleLower;
    range.low = blend(0.05, low, values[low], upper);
  }
  const std::size_t high = belowOf(0.95);
  if (high == middle) {
    range.high = blend(0.95, high, middleLower, middleUpper);
  } else {
    std::nth_element(at(middle + 1), at(high), at(count));
    const double upper = high + 1 < count ? *std::min_element(at(high + 1), at(count)) : values[high];
    range.high = blend(0.95, high, values[high], upper);
  }
  return range;
}

namespace {

// Runs `fill` (which sets the zone means 1 … n for draw i) and the
// evaluation for every draw, on `jobs` threads over contiguous blocks.
template <typename Fill>
SpreadMethod runDraws(const TestRecord& base, const SpreadSettings& settings, Fill fill) {
  const int draws = settings.draws;
  const int edges = base.zoneCount + 1;
  DrawTable table(draws, edges);
  // A block that fails otherwise (out of memory) keeps its exception for the
  // caller, instead of ending the process from its thread.
  std::vector<std::exception_ptr> blockFailures;
  std::mutex failuresGuard;
  const auto block = [&](int first, int last) {
    try {
      DrawEvaluation evaluation(base);
      ZoneArray means = base.meanReading;
      SpreadFigures<double> figures;
      for (int i = first; i < last; ++i) {
        fill(means, i);
        if (evaluation.evaluate(means, base.c1.value, figures)) {
          table.store(i, figures);
        } else {
          table.failed[i] = 1;
        }
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failuresGuard);
      blockFailures.push_back(std::current_exception());
    }
  };
#ifdef __EMSCRIPTEN__
  // The web page runs on one thread.
  const int jobs = 1;
#else
  const int jobs = std::clamp(settings.jobs, 1, draws);
#endif
  if (jobs == 1) {
    block(0, draws);
  } else {
    // The blocks stay those of `jobs` threads, so the result does not depend
    // on how many start: a block whose thread cannot start (no memory for its
    // stack, a limit of threads) runs here once the others are under way.
    std::vector<std::thread> threads;
    std::vector<std::pair<int, int>> leftOver;
    for (int j = 0; j < jobs; ++j) {
      const int first = static_cast<int>(static_cast<long long>(draws) * j / jobs);
      const int last = static_cast<int>(static_cast<long long>(draws) * (j + 1) / jobs);
      try {
        if (leftOver.empty()) {
          threads.emplace_back(block, first, last);
          continue;
        }
      } catch (const std::system_error&) {
      }
      leftOver.emplace_back(first, last);
    }
    for (const auto& [first, last] : leftOver) block(first, last);
    for (std::thread& thread : threads) thread.join();
  }
  if (!blockFailures.empty()) std::rethrow_exception(blockFailures.front());

  SpreadMethod method;
  method.draws = draws;
  method.failedDraws = static_cast<int>(std::count(table.failed.begin(), table.failed.end(), 1));
  const bool anyFailed = method.failedDraws > 0;
  method.ranges.c1 = rangeOf(table.c1, table.failed, anyFailed);
  method.ranges.peakToValley = rangeOf(table.peakToValley, table.failed, anyFailed);
  method.ranges.rmsReport = rangeOf(table.rmsReport, table.failed, anyFailed);
  method.ranges.rmsLeastSquares = rangeOf(table.rmsLeastSquares, table.failed, anyFailed);
  method.ranges.strehl = rangeOf(table.strehl, table.failed, anyFailed);
  for (const std::vector<double>& column : table.wavefrontError) {
    method.ranges.wavefrontError.push_back(rangeOf(column, table.failed, anyFailed));
  }
  return method;
}

void checkReadings(const TestRecord& record, const SpreadSettings& settings) {
  const SingleReadings& readings = record.singleReadings;
  if (readings.empty()) throw std::invalid_argument("no single readings");
  if (!readings.complete() || readings.zoneCount != record.zoneCount) {
    throw std::invalid_argument("single readings do not fit the test");
  }
  if (settings.draws < 1 || settings.jobs < 1) throw std::invalid_argument("draws and jobs must be at least 1");
}

}  // namespace

bool bucketQuantiles(const std::vector<double>& values, std::span<const double> levels, std::span<double> results) {
  // Buckets, and the fewest values worth them: below, a partition is cheap.
  constexpr std::size_t bucketCount = 1024;
  constexpr std::size_t fewestValues = 256;
  constexpr std::size_t mostRanks = 8;
  const std::size_t count = values.size();
  if (count < fewestValues || levels.size() > mostRanks / 2 || results.size() < levels.size()) return false;
  double smallest = values[0];
  double largest = values[0];
  bool noNaN = true;
  for (const double value : values) {
    smallest = value < smallest ? value : smallest;
    largest = value > largest ? value : largest;
    noNaN = noNaN && value == value;
  }
  if (!noNaN || !(largest > smallest)) return false;
  const double scale = static_cast<double>(bucketCount) / (largest - smallest);
  if (!std::isfinite(scale) || !std::isfinite(largest - smallest)) return false;
  // A value's bucket grows with the value (subtraction, a positive factor and
  // the cut to an integer are monotone), so a bucket holds all the order
  // statistics between its first and its last rank.
  const auto bucketOf = [&](double value) {
    return std::min(static_cast<std::size_t>((value - smallest) * scale), bucketCount - 1);
  };
  std::array<std::uint32_t, bucketCount + 1> first{};  // ranks before each bucket
  for (const double value : values) ++first[bucketOf(value) + 1];
  for (std::size_t b = 1; b <= bucketCount; ++b) first[b] += first[b - 1];

  // The ranks `quantile` reads: floor((N − 1) q) and the one above it (or
  // the same at the top).
  std::array<std::size_t, mostRanks> ranks{};
  std::array<double, mostRanks> positions{};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    positions[i] = (static_cast<double>(count) - 1) * levels[i];
    const auto below = static_cast<std::size_t>(std::floor(positions[i]));
    ranks[2 * i] = below;
    ranks[2 * i + 1] = below + 1 < count ? below + 1 : below;
  }
  const std::size_t rankCount = 2 * levels.size();
  // The buckets of those ranks; each gathers its values.
  std::array<std::size_t, mostRanks> bucketOfRank{};
  std::array<std::size_t, mostRanks> gathered{};  // distinct buckets
  std::size_t gatheredCount = 0;
  std::array<int, bucketCount> slot;
  slot.fill(-1);
  for (std::size_t r = 0; r < rankCount; ++r) {
    const auto at = std::upper_bound(first.begin(), first.end(), static_cast<std::uint32_t>(ranks[r]));
    const std::size_t b = static_cast<std::size_t>(at - first.begin()) - 1;
    bucketOfRank[r] = b;
    if (slot[b] < 0) {
      // One bucket holding many values would cost what a partition costs.
      if (first[b + 1] - first[b] > count / 8) return false;
      slot[b] = static_cast<int>(gatheredCount);
      gathered[gatheredCount++] = b;
    }
  }
  std::array<std::vector<double>, mostRanks> members;
  for (std::size_t g = 0; g < gatheredCount; ++g) members[g].reserve(first[gathered[g] + 1] - first[gathered[g]]);
  for (const double value : values) {
    const int s = slot[bucketOf(value)];
    if (s >= 0) members[static_cast<std::size_t>(s)].push_back(value);
  }
  for (std::size_t g = 0; g < gatheredCount; ++g) std::sort(members[g].begin(), members[g].end());
  std::array<double, mostRanks> statistic{};
  for (std::size_t r = 0; r < rankCount; ++r) {
    const std::size_t b = bucketOfRank[r];
    statistic[r] = members[static_cast<std::size_t>(slot[b])][ranks[r] - first[b]];
    if (statistic[r] == 0) return false;
  }
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double lower = statistic[2 * i];
    const double upper = statistic[2 * i + 1];
    results[i] = ranks[2 * i + 1] == ranks[2 * i]
                     ? lower
                     : lower + (positions[i] - static_cast<double>(ranks[2 * i])) * (upper - lower);
  }
  return true;
}

double quantile(std::vector<double>& values, double q) {
  const double position = (static_cast<double>(values.size()) - 1) * q;
  const auto below = static_cast<std::size_t>(std::floor(position));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(below), values.end());
  const double lower = values[below];
  if (below + 1 >= values.size()) return lower;
  const double upper = *std::min_element(values.begin() + static_cast<long>(below) + 1, values.end());
  return lower + (position - static_cast<double>(below)) * (upper - lower);
}

double typingResolution(const SingleReadings& readings) {
  int decimals = 0;
  for (const double value : readings.typed) {
    while (decimals < maximumTypedDecimals) {
      const double scaled = value * std::pow(10.0, decimals);
      if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, std::fabs(scaled))) break;
      ++decimals;
    }
  }
  return readings.millimetres(std::pow(10.0, -decimals));
}

std::vector<ZoneScatter> zoneScatter(const SingleReadings& readings, ScatterModel* modelOut) {
  std::vector<ZoneScatter> zones;
  const int count = readings.setCount();
  const int n = readings.zoneCount;
  for (int zone = 1; zone <= n; ++zone) {
    ZoneScatter scatter;
    scatter.mean = readings.zoneMean(zone);
    if (count > 1) {
      double squares = 0;
      for (int set = 0; set < count; ++set) {
        const double deviation = readings.readingMm(set, zone) - scatter.mean;
        squares += deviation * deviation;
      }
      scatter.standardDeviation = std::sqrt(squares / (count - 1));
      scatter.standardError = scatter.standardDeviation / std::sqrt(static_cast<double>(count));
    }
    zones.push_back(scatter);
  }
  ScatterModel model;
  model.passesPerDiameter = readings.measurementsPerZone;
  model.resolution = typingResolution(readings);
  model.leastScatter = model.resolution / std::sqrt(12.0);
  if (count > 1) {
    // The passes that repeat one another: those of each diameter, or with one
    // measurement per diameter the two diameters.
    const int measurements = readings.measurementsPerZone;
    model.diametersAsRepeats = measurements == 1;
    const int groups = model.diametersAsRepeats ? 1 : readings.diameterCount;
    const int passes = model.diametersAsRepeats ? count : measurements;
    model.passOffsetsRemoved = n > 1;
    std::vector<double> zoneSquares(static_cast<std::size_t>(n), 0.0);
    for (int group = 0; group < groups; ++group) {
      const int first = group * passes;
      // Means of each zone over the group's passes, of each pass over the
      // zones, and of all.
      std::vector<double> zoneMean(static_cast<std::size_t>(n), 0.0);
      std::vector<double> passMean(static_cast<std::size_t>(passes), 0.0);
      double all = 0;
      for (int p = 0; p < passes; ++p) {
        for (int zone = 1; zone <= n; ++zone) {
          const double reading = readings.readingMm(first + p, zone);
          zoneMean[static_cast<std::size_t>(zone - 1)] += reading / passes;
          passMean[static_cast<std::size_t>(p)] += reading / n;
          all += reading / (passes * n);
        }
      }
      for (int p = 0; p < passes; ++p) {
        const double offset = model.passOffsetsRemoved ? passMean[static_cast<std::size_t>(p)] - all : 0;
        for (int zone = 1; zone <= n; ++zone) {
          const double residual =
              readings.readingMm(first + p, zone) - zoneMean[static_cast<std::size_t>(zone - 1)] - offset;
          zoneSquares[static_cast<std::size_t>(zone - 1)] += residual * residual;
        }
      }
    }
    model.degreesOfFreedom = static_cast<double>(groups) * (passes - 1) * (model.passOffsetsRemoved ? n - 1 : n);
    double total = 0;
    for (const double squares : zoneSquares) total += squares;
    model.pooledScatter = std::sqrt(total / model.degreesOfFreedom);

    // One scatter for all zones unless Bartlett's test says otherwise: each
    // zone's share of the degrees of freedom is ν = df / n.
    const double least2 = model.leastScatter * model.leastScatter;
    const double nu = model.degreesOfFreedom / n;
    std::vector<double> zoneVariance(static_cast<std::size_t>(n));
    for (int zone = 0; zone < n; ++zone) {
      zoneVariance[static_cast<std::size_t>(zone)] = std::max(zoneSquares[static_cast<std::size_t>(zone)] / nu, least2);
    }
    if (n >= 3 && nu >= 1) {
      const double pooled = std::max(total / model.degreesOfFreedom, least2);
      double sumLog = 0;
      for (const double variance : zoneVariance) sumLog += std::log(variance);
      const double statistic = (model.degreesOfFreedom * std::log(pooled) - nu * sumLog) / (1 + (n + 1) / (3.0 * n * nu));
      model.homogeneity = chiSquareUpperTail(statistic, n - 1);
      model.perZone = model.homogeneity < homogeneityLevel;
    }
    // The quantile is a bisection over the t distribution: worked out once
    // for the zones that share their degrees of freedom.
    double quantileDegrees = std::numeric_limits<double>::quiet_NaN();
    double quantile = 0;
    for (int zone = 0; zone < n; ++zone) {
      ZoneScatter& scatter = zones[static_cast<std::size_t>(zone)];
      const double estimate = model.perZone ? std::sqrt(zoneSquares[static_cast<std::size_t>(zone)] / nu) : model.pooledScatter;
      scatter.noScatter = estimate < model.leastScatter;
      model.leastScatterTaken = model.leastScatterTaken || scatter.noScatter;
      scatter.modelScatter = std::max(estimate, model.leastScatter);
      scatter.degreesOfFreedom = model.perZone ? nu : model.degreesOfFreedom;
      scatter.modelStandardError = scatter.modelScatter / std::sqrt(static_cast<double>(count));
      if (!(scatter.degreesOfFreedom == quantileDegrees)) {
        quantileDegrees = scatter.degreesOfFreedom;
        quantile = studentTQuantile(0.95, quantileDegrees);
      }
      scatter.halfWidth90 = quantile * scatter.modelStandardError;
    }
  }
  if (modelOut) *modelOut = model;
  return zones;
}

DrawEvaluation::DrawEvaluation(const TestRecord& test)
    : test_(test), airyRadius_(airyRadiusOf(test)), balancer_(test), statistics_(test) {}

bool DrawEvaluation::evaluate(const ZoneArray& meanReading, double startC1, SpreadFigures<double>& figures) {
  try {
    // evaluate(): the balancing, then the zone pass with the c1 it reached.
    const Balancing balancing = balancer_.balance(meanReading, startC1, maximumBalancingSteps);
    if (balancing.end != BalancingEnd::converged) return false;
    work_.c1 = balancing.c1;
    reduceDrawZones(test_, balancer_.idealReading(), meanReading, balancing.c1, airyRadius_, work_.wavefront);
    // The reference parabola reads the wavefront alone.
    fitReferenceParabola(test_, work_);
    takeFigures(test_, work_, statistics_.of(test_, work_), figures);
    return true;
  } catch (const ConsoleError&) {
    return false;
  }
}

bool KeptMeanDraws::holds(const SingleReadings& of, std::uint64_t seedOf, int count) const {
  return !readings.empty() && seed == seedOf && count >= 0 && means.size() == static_cast<std::size_t>(count) &&
         readings == of;
}

MeanDraws::MeanDraws(const SingleReadings& readings, std::uint64_t seed)
    : model_(), zones_(zoneScatter(readings, &model_)), seed_(seed), hasScatter_(readings.setCount() > 1) {}

void MeanDraws::draw(std::uint64_t draw, ZoneArray& means) const {
  DrawRandom random(seed_, draw);
  // The scatter itself is uncertain from few readings: drawn from its
  // distribution given the residuals, σ² · ν / χ²(ν), once for all zones
  // when it is pooled.
  double factor = model_.perZone ? 1 : std::sqrt(model_.degreesOfFreedom / random.chiSquare(model_.degreesOfFreedom));
  for (std::size_t zone = 1; zone <= zones_.size(); ++zone) {
    const ZoneScatter& scatter = zones_[zone - 1];
    if (model_.perZone) factor = std::sqrt(scatter.degreesOfFreedom / random.chiSquare(scatter.degreesOfFreedom));
    means[zone] = scatter.mean + factor * scatter.modelStandardError * random.normal();
  }
}

ReadingSpread readingSpread(const TestRecord& record, const SpreadSettings& settings) {
  checkReadings(record, settings);
  const SingleReadings& readings = record.singleReadings;
  const int n = record.zoneCount;

  ReadingSpread spread;
  spread.zones = zoneScatter(readings, &spread.model);
  spread.edgeFault = edgeFault(record);

  // The draws work on a copy without the single readings, so that each
  // evaluation copies no more than it needs.
  TestRecord base = record;
  base.singleReadings = SingleReadings{};
  base.dataValid = true;
  for (int zone = 1; zone <= n; ++zone) base.meanReading[zone] = spread.zones[zone - 1].mean;
  {
    TestRecord work = base;
    evaluateDraw(work, 0, spread.nominal);
    base.c1 = C1Choice::balanceFrom(spread.nominal.c1);
  }
  spread.hasScatter = readings.setCount() > 1;
  if (!spread.hasScatter) return spread;

  const MeanDraws meanDraws(readings, settings.seed);
  KeptMeanDraws* const kept = settings.keepMeans;
  if (kept) {
    // Marked as holding these draws only once all are in.
    kept->readings = SingleReadings{};
    kept->means.assign(static_cast<std::size_t>(settings.draws), ZoneArray{});
  }
  spread.monteCarlo = runDraws(base, settings, [&](ZoneArray& means, int draw) {
    meanDraws.draw(static_cast<std::uint64_t>(draw), means);
    if (kept) kept->means[static_cast<std::size_t>(draw)] = means;
  });
  if (kept) {
    kept->readings = readings;
    kept->seed = settings.seed;
  }

  if (!settings.bootstrap) {
    spread.bootstrapAbsence = BootstrapAbsence::turnedOff;
    return spread;
  }
  const int passes = readings.measurementsPerZone;
  if (passes < bootstrapLeastPasses) {
    spread.bootstrapAbsence = BootstrapAbsence::tooFewPasses;
    return spread;
  }
  // Each diameter's passes are drawn from its own, and a drawn pass stands
  // for its deviation from the diameter's mean, widened by √(n / (n − 1)) so
  // that the draws scatter as the readings do and not narrower.
  const int sets = readings.setCount();
  const double widening = std::sqrt(static_cast<double>(passes) / (passes - 1)) * studentTQuantile(0.95, passes - 1) / 1.6448536269514722;
  std::vector<double> diameterMean(static_cast<std::size_t>(readings.diameterCount) * (n + 1), 0.0);
  for (int d = 0; d < readings.diameterCount; ++d) {
    for (int zone = 1; zone <= n; ++zone) {
      double sum = 0;
      for (int m = 0; m < passes; ++m) sum += readings.readingMm(d * passes + m, zone);
      diameterMean[static_cast<std::size_t>(d * (n + 1) + zone)] = sum / passes;
    }
  }
  // What a pass stands for in a draw, by set and zone: the same for every draw.
  std::vector<double> drawnReading(static_cast<std::size_t>(sets) * (n + 1), 0.0);
  for (int set = 0; set < sets; ++set) {
    for (int zone = 1; zone <= n; ++zone) {
      const double centre = diameterMean[static_cast<std::size_t>((set / passes) * (n + 1) + zone)];
      drawnReading[static_cast<std::size_t>(set * (n + 1) + zone)] =
          centre + widening * (readings.readingMm(set, zone) - centre);
    }
  }
  spread.bootstrap = runDraws(base, settings, [&](ZoneArray& means, int draw) {
    DrawRandom random(settings.seed + bootstrapSeedOffset, static_cast<std::uint64_t>(draw));
    std::array<const double*, maxDiameterCount * maxMeasurementsPerZone> chosen{};
    for (int s = 0; s < sets; ++s) {
      const int d = s / passes;
      chosen[static_cast<std::size_t>(s)] = &drawnReading[static_cast<std::size_t>((d * passes + random.below(passes)) * (n + 1))];
    }
    for (int zone = 1; zone <= n; ++zone) {
      double sum = 0;
      for (int s = 0; s < sets; ++s) sum += chosen[static_cast<std::size_t>(s)][zone];
      means[zone] = sum / sets;
    }
  });
  return spread;
}

}  // namespace lumaret
