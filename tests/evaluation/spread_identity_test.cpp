// The spread's draws against the code they replaced, to the bit: the
// evaluation of a draw (DrawEvaluation) against the whole evaluation it stands
// for (evaluate, the check of the balancing and the statistics), the whole
// spread against readingSpread as it was before (kept here as the reference,
// its quantiles from partitions included), and the quantiles from buckets
// against `quantile`; a failure wherever the reference fails, on random tests
// and readings and on the edges of the arithmetic.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "evaluation/BalancingWindow.h"
#include "evaluation/Distributions.h"
#include "evaluation/Evaluation.h"
#include "evaluation/ReadingSpread.h"
#include "evaluation/WavefrontStatistics.h"
#include "evaluation/ZoneReduction.h"
#include "support/RecordBuilder.h"
#include "support/BitsOf.h"

namespace lumaret {
namespace {

// readingSpread as it was before its draws were evaluated by DrawEvaluation,
// with the quantiles as they were taken then.
namespace reference {

SpreadRange spreadRange(std::vector<double>& values);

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


// The seeds of the two methods differ, so their draws are independent.
constexpr std::uint64_t bootstrapSeedOffset = 0x5bd1e9955bd1e995ULL;


// Evaluates `work` (whose meanReading has been set) with c1 balanced afresh
// from `startC1`, as a measurement entry has it evaluated, and takes its figures.
// A draw whose balancing does not converge fails as one that overflows.
// `figures` keeps its storage from draw to draw.
void evaluateDraw(TestRecord& work, double startC1, SpreadFigures<double>& figures) {
  work.c1 = C1Choice::balanceFrom(startC1);
  const Evaluation evaluation = evaluate(work);
  requireConverged(evaluation);
  const WavefrontStatistics statistics = wavefrontStatisticsWherePossible(work, evaluation);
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
  // The peak-to-valley error as the figure F divides it: λ / F.
  figures.peakToValley = (std::fabs(hi) + std::fabs(lo)) / testWavelength;
  figures.rmsReport = statistics.rmsReport;
  figures.rmsLeastSquares = statistics.rmsLeastSquares;
  figures.strehl = statistics.strehl;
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

SpreadRange rangeOf(const std::vector<double>& column, const std::vector<char>& failed) {
  std::vector<double> values;
  values.reserve(column.size());
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (!failed[i]) values.push_back(column[i]);
  }
  return spreadRange(values);
}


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


// Runs `fill` (which sets the zone means of a record for draw i) and the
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
      TestRecord work = base;
      SpreadFigures<double> figures;
      for (int i = first; i < last; ++i) {
        fill(work, i);
        try {
          evaluateDraw(work, base.c1.value, figures);
          table.store(i, figures);
        } catch (const ConsoleError&) {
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
  method.ranges.c1 = rangeOf(table.c1, table.failed);
  method.ranges.peakToValley = rangeOf(table.peakToValley, table.failed);
  method.ranges.rmsReport = rangeOf(table.rmsReport, table.failed);
  method.ranges.rmsLeastSquares = rangeOf(table.rmsLeastSquares, table.failed);
  method.ranges.strehl = rangeOf(table.strehl, table.failed);
  for (const std::vector<double>& column : table.wavefrontError) {
    method.ranges.wavefrontError.push_back(rangeOf(column, table.failed));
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
  spread.monteCarlo = runDraws(base, settings, [&](TestRecord& work, int draw) {
    meanDraws.draw(static_cast<std::uint64_t>(draw), work.meanReading);
  });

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
  spread.bootstrap = runDraws(base, settings, [&](TestRecord& work, int draw) {
    DrawRandom random(settings.seed + bootstrapSeedOffset, static_cast<std::uint64_t>(draw));
    std::array<const double*, maxDiameterCount * maxMeasurementsPerZone> chosen{};
    for (int s = 0; s < sets; ++s) {
      const int d = s / passes;
      chosen[static_cast<std::size_t>(s)] = &drawnReading[static_cast<std::size_t>((d * passes + random.below(passes)) * (n + 1))];
    }
    for (int zone = 1; zone <= n; ++zone) {
      double sum = 0;
      for (int s = 0; s < sets; ++s) sum += chosen[static_cast<std::size_t>(s)][zone];
      work.meanReading[zone] = sum / sets;
    }
  });
  return spread;
}

}  // namespace reference

using testing::bitsOf;

// The draw as readingSpread evaluated it before: false where it failed.
bool referenceDraw(TestRecord work, const ZoneArray& means, double startC1, SpreadFigures<double>& figures) {
  work.meanReading = means;
  try {
    reference::evaluateDraw(work, startC1, figures);
    return true;
  } catch (const ConsoleError&) {
    return false;
  }
}

// A test of n zones on a mirror of aperture D and radius R (negative for a
// loaded file's), its edges rising from 0 or a little above it.
TestRecord randomTest(std::mt19937_64& random, int n) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double aperture = 50 + 600 * unit(random);
  const double focalLength = aperture * (2.5 + 10 * unit(random));
  std::vector<double> edges;
  double edge = unit(random) < 0.5 ? 0 : aperture * 0.1 * unit(random);
  for (int k = 0; k <= n; ++k) {
    edges.push_back(edge);
    edge += aperture / 2 / n * (0.3 + unit(random));
  }
  TestRecord test = testing::validTest(aperture, focalLength, edges);
  if (unit(random) < 0.05) test.radiusOfCurvature = -test.radiusOfCurvature;
  // Some tests with edges that keep the statistics from being taken.
  if (n > 2 && unit(random) < 0.05) std::swap(test.zoneEdge[1], test.zoneEdge[2]);
  if (unit(random) < 0.03) test.zoneEdge[0] = -1;
  return test;
}

// Means of a conic K with scatter of `noise` mm, and an offset.
ZoneArray randomMeans(std::mt19937_64& random, const TestRecord& test, double noise) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::normal_distribution<double> scatter(0, noise);
  const double k = -1 + 0.6 * (unit(random) - 0.5);
  const double offset = 5 * (unit(random) - 0.5);
  ZoneArray means{};
  for (int zone = 1; zone <= test.zoneCount; ++zone) {
    const double h = test.zoneMeanRadius[zone];
    means[zone] = -k * h * h / test.radiusOfCurvature + offset + scatter(random);
  }
  return means;
}

// Whether the draw succeeded.
bool expectSameDraw(DrawEvaluation& draw, const TestRecord& base, const ZoneArray& means, double startC1,
                    const std::string& what) {
  SpreadFigures<double> expected;
  SpreadFigures<double> actual;
  const bool expectedOk = referenceDraw(base, means, startC1, expected);
  EXPECT_EQ(draw.evaluate(means, startC1, actual), expectedOk) << what;
  if (!expectedOk) return false;
  EXPECT_EQ(bitsOf(actual.c1), bitsOf(expected.c1)) << what;
  EXPECT_EQ(bitsOf(actual.peakToValley), bitsOf(expected.peakToValley)) << what;
  EXPECT_EQ(bitsOf(actual.rmsReport), bitsOf(expected.rmsReport)) << what;
  EXPECT_EQ(bitsOf(actual.rmsLeastSquares), bitsOf(expected.rmsLeastSquares)) << what;
  EXPECT_EQ(bitsOf(actual.strehl), bitsOf(expected.strehl)) << what;
  EXPECT_EQ(actual.wavefrontError.size(), expected.wavefrontError.size()) << what;
  if (actual.wavefrontError.size() != expected.wavefrontError.size()) return true;
  for (std::size_t k = 0; k < expected.wavefrontError.size(); ++k) {
    EXPECT_EQ(bitsOf(actual.wavefrontError[k]), bitsOf(expected.wavefrontError[k])) << what << " edge " << k;
  }
  return true;
}

SpreadFigures<double> figuresOf(DrawEvaluation& draw, const ZoneArray& means, double startC1) {
  SpreadFigures<double> figures;
  draw.evaluate(means, startC1, figures);
  return figures;
}

TEST(DrawEvaluation, SameFiguresToTheBitAsTheWholeEvaluation) {
  std::mt19937_64 random(2031);
  std::uniform_real_distribution<double> unit(0, 1);
  int drawn = 0;
  int statisticsMissing = 0;
  for (int t = 0; t < 400; ++t) {
    const int n = 1 + static_cast<int>(unit(random) * 20);
    TestRecord base = randomTest(random, n);
    const double noise = unit(random) < 0.1 ? 0 : std::pow(10.0, -5 + 3 * unit(random));
    base.meanReading = randomMeans(random, base, noise);
    // The spread evaluates the means first, and starts every draw from their c1.
    base.c1 = C1Choice::balanceFrom(0);
    double startC1 = 0;
    try {
      const Evaluation nominal = evaluate(base);
      if (!nominal.converged()) continue;
      startC1 = nominal.c1;
    } catch (const ConsoleError&) {
      continue;
    }
    DrawEvaluation draw(base);
    for (int d = 0; d < 25; ++d) {
      const ZoneArray means = randomMeans(random, base, noise * (1 + 10 * unit(random)));
      const std::string what = "test " + std::to_string(t) + " draw " + std::to_string(d);
      const bool ok = expectSameDraw(draw, base, means, unit(random) < 0.1 ? 1e3 * (unit(random) - 0.5) : startC1, what);
      if (HasFailure()) return;
      ++drawn;
      statisticsMissing += ok && std::isnan(figuresOf(draw, means, startC1).strehl) ? 1 : 0;
    }
  }
  EXPECT_GT(drawn, 5000);
  // Some draws of tests whose zone edges allow no statistics.
  EXPECT_GT(statisticsMissing, 0);
}

TEST(DrawEvaluation, FailsWhereTheWholeEvaluationFails) {
  const TestRecord base = testing::validTest(200, 1200, {0, 30, 50, 70, 85, 100}, {0.1, 0.3, 0.6, 1.0, 1.4});
  TestRecord balanced = base;
  balanced.c1 = C1Choice::balanceFrom(0);
  const double startC1 = evaluate(balanced).c1;
  DrawEvaluation draw(base);
  const auto with = [&](auto change) {
    ZoneArray means = base.meanReading;
    change(means);
    return means;
  };
  const struct {
    const char* name;
    ZoneArray means;
    double startC1;
  } table[] = {
      {"as measured", base.meanReading, startC1},
      {"from far", base.meanReading, -1e6},
      {"a mean infinite", with([](ZoneArray& m) { m[2] = INFINITY; }), startC1},
      {"a mean NaN", with([](ZoneArray& m) { m[3] = NAN; }), startC1},
      {"a mean at the largest double", with([](ZoneArray& m) { m[1] = 1.7e308; }), startC1},
      {"means near overflow", with([](ZoneArray& m) { for (int k = 1; k <= 5; ++k) m[k] = 1e300 * k; }), startC1},
      {"a start c1 infinite", base.meanReading, INFINITY},
      {"a start c1 near overflow", base.meanReading, 1.7e308},
      {"all means equal", with([](ZoneArray& m) { for (int k = 1; k <= 5; ++k) m[k] = 0.5; }), startC1},
      {"a wavefront that is a parabola", with([&](ZoneArray& m) {
         for (int k = 1; k <= 5; ++k) m[k] = base.zoneMeanRadius[k] * base.zoneMeanRadius[k] / 2400;
       }), startC1},
  };
  for (const auto& row : table) expectSameDraw(draw, base, row.means, row.startC1, row.name);
}

// Means scaled towards overflow, so that the evaluation fails in the
// balancing or after it. Two zones whose products (d − c1) · H cancel
// exactly balance at once from c1 = 0; on a mirror whose Ro is below 1 µm
// the aberration per Ro of the zone pass overflows before the balancing's own
// aberration does.
TEST(DrawEvaluation, FailsAtEveryStageWhereTheWholeEvaluationFails) {
  int failures = 0;
  int afterBalancing = 0;
  int successes = 0;
  const TestRecord base = testing::validTest(200, 100, {0, 4, 8}, {3, -1});
  DrawEvaluation draw(base);
  for (double scale = 1e300; scale < 1.7e308; scale *= 1.25) {
    ZoneArray means = base.meanReading;
    for (int k = 1; k <= 2; ++k) means[k] *= scale;
    const bool ok = expectSameDraw(draw, base, means, 0, "scale " + std::to_string(std::log10(scale)));
    if (HasFailure()) return;
    successes += ok ? 1 : 0;
    failures += ok ? 0 : 1;
    if (!ok) {
      TestRecord test = base;
      test.meanReading = means;
      test.c1 = C1Choice::balanceFrom(0);
      try {
        afterBalancing += balanceC1(test, maximumBalancingSteps).end == BalancingEnd::converged ? 1 : 0;
      } catch (const ConsoleError&) {
      }
    }
  }
  EXPECT_GT(successes, 0);
  EXPECT_GT(afterBalancing, 0);
  EXPECT_GT(failures, afterBalancing);
}

// A test with single readings: n zones, `diameters` × `measurements` passes
// typed in `unit` (1 mm, 2 mm/100, 3 inch) with scatter `noise` mm and an
// offset per pass, some zones read alike in every pass.
TestRecord testWithReadings(std::mt19937_64& random, int n, int diameters, int measurements, int unit, double noise) {
  std::uniform_real_distribution<double> uniform(0, 1);
  TestRecord test = randomTest(random, n);
  test.lightSource = uniform(random) < 0.5 ? lightSourceMoving : lightSourceFixed;
  SingleReadings& readings = test.singleReadings;
  readings.unitChoice = unit;
  readings.unitFactor = unit == 1 ? 1 : unit == 2 ? 0.01 : 25.4;
  readings.doubled = test.lightSource == lightSourceMoving;
  readings.diameterCount = diameters;
  readings.measurementsPerZone = measurements;
  readings.zoneCount = n;
  const double decimals = unit == 1 ? 100 : unit == 2 ? 1 : 10000;
  const double k = -1 + 0.4 * (uniform(random) - 0.5);
  std::normal_distribution<double> scatter(0, noise);
  const int sets = diameters * measurements;
  readings.typed.assign(static_cast<std::size_t>(sets * n), 0);
  std::vector<double> zoneError(static_cast<std::size_t>(n) + 1);
  for (int zone = 1; zone <= n; ++zone) zoneError[static_cast<std::size_t>(zone)] = 0.05 * (uniform(random) - 0.5);
  const bool alike = uniform(random) < 0.1;
  for (int set = 0; set < sets; ++set) {
    const double passOffset = 0.02 * (uniform(random) - 0.5);
    for (int zone = 1; zone <= n; ++zone) {
      const double h = test.zoneMeanRadius[zone];
      double mm = -k * h * h / std::fabs(test.radiusOfCurvature) + 3 + zoneError[static_cast<std::size_t>(zone)];
      if (!alike) mm += passOffset + scatter(random);
      const double typed = mm / readings.unitFactor / (readings.doubled ? 2 : 1);
      readings.typed[static_cast<std::size_t>(set * n + zone - 1)] = std::round(typed * decimals) / decimals;
    }
  }
  for (int zone = 1; zone <= n; ++zone) test.meanReading[zone] = readings.zoneMean(zone);
  return test;
}

void expectSameRange(const SpreadRange& actual, const SpreadRange& expected, const std::string& what) {
  EXPECT_EQ(bitsOf(actual.median), bitsOf(expected.median)) << what;
  EXPECT_EQ(bitsOf(actual.low), bitsOf(expected.low)) << what;
  EXPECT_EQ(bitsOf(actual.high), bitsOf(expected.high)) << what;
}

template <typename Value, typename Same>
void expectSameFigures(const SpreadFigures<Value>& actual, const SpreadFigures<Value>& expected, Same same,
                       const std::string& what) {
  same(actual.c1, expected.c1, what + " c1");
  same(actual.peakToValley, expected.peakToValley, what + " P-V");
  same(actual.rmsReport, expected.rmsReport, what + " RMS");
  same(actual.rmsLeastSquares, expected.rmsLeastSquares, what + " RMS-LS");
  same(actual.strehl, expected.strehl, what + " Strehl");
  ASSERT_EQ(actual.wavefrontError.size(), expected.wavefrontError.size()) << what;
  for (std::size_t k = 0; k < expected.wavefrontError.size(); ++k) {
    same(actual.wavefrontError[k], expected.wavefrontError[k], what + " edge " + std::to_string(k));
  }
}

void expectSameMethod(const SpreadMethod& actual, const SpreadMethod& expected, const std::string& what) {
  EXPECT_EQ(actual.draws, expected.draws) << what;
  EXPECT_EQ(actual.failedDraws, expected.failedDraws) << what;
  expectSameFigures(actual.ranges, expected.ranges, expectSameRange, what);
}

void expectSameSpread(const TestRecord& test, const SpreadSettings& settings, const std::string& what) {
  const ReadingSpread expected = reference::readingSpread(test, settings);
  const ReadingSpread actual = readingSpread(test, settings);
  ASSERT_EQ(actual.zones.size(), expected.zones.size()) << what;
  for (std::size_t zone = 0; zone < expected.zones.size(); ++zone) {
    EXPECT_EQ(bitsOf(actual.zones[zone].modelStandardError), bitsOf(expected.zones[zone].modelStandardError)) << what;
  }
  const auto same = [](double a, double b, const std::string& name) { EXPECT_EQ(bitsOf(a), bitsOf(b)) << name; };
  expectSameFigures(actual.nominal, expected.nominal, same, what + " nominal");
  EXPECT_EQ(actual.hasScatter, expected.hasScatter) << what;
  EXPECT_EQ(actual.bootstrapAbsence, expected.bootstrapAbsence) << what;
  EXPECT_EQ(actual.edgeFault, expected.edgeFault) << what;
  expectSameMethod(actual.monteCarlo, expected.monteCarlo, what + " Monte Carlo");
  expectSameMethod(actual.bootstrap, expected.bootstrap, what + " bootstrap");
}

// The whole spread, both methods, against readingSpread as it was.
TEST(SpreadIdentity, TheWholeSpreadAsBeforeToTheBit) {
  std::mt19937_64 random(4711);
  std::uniform_real_distribution<double> uniform(0, 1);
  int bootstraps = 0;
  for (int t = 0; t < 60; ++t) {
    const int n = 1 + static_cast<int>(uniform(random) * 20);
    const int diameters = uniform(random) < 0.5 ? 1 : 2;
    const int measurements = 1 + static_cast<int>(uniform(random) * 5);
    const int unit = 1 + static_cast<int>(uniform(random) * 3);
    const double noise = std::pow(10.0, -4 + 2 * uniform(random));
    const TestRecord test = testWithReadings(random, n, diameters, measurements, unit, noise);
    SpreadSettings settings;
    settings.draws = 1 + static_cast<int>(uniform(random) * 600);
    settings.seed = static_cast<std::uint64_t>(uniform(random) * 1e6);
    const std::string what = "test " + std::to_string(t) + " (" + std::to_string(n) + " zones, " +
                             std::to_string(diameters) + " x " + std::to_string(measurements) + ")";
    try {
      reference::readingSpread(test, settings);
    } catch (const ConsoleError&) {
      continue;
    }
    expectSameSpread(test, settings, what);
    if (HasFailure()) return;
    bootstraps += measurements >= bootstrapLeastPasses ? 1 : 0;
  }
  EXPECT_GT(bootstraps, 3);
}

// The quantiles from buckets against `quantile`, bit for bit, on values of
// every kind: where it answers at all, which it must for draws of a smooth
// distribution.
TEST(SpreadIdentity, BucketQuantilesAreThoseOfQuantile) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> normal(0, 1);
  std::cauchy_distribution<double> cauchy(0, 1);
  constexpr std::array<double, 3> levels{0.05, 0.5, 0.95};
  int answered = 0;
  int smooth = 0;
  int smoothAnswered = 0;
  for (int round = 0; round < 600; ++round) {
    const int count = round % 3 == 0 ? 1 + static_cast<int>(uniform(random) * 600)
                                     : 200 + static_cast<int>(uniform(random) * 20000);
    const int kind = round % 8;
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& value : values) {
      switch (kind) {
        case 0: value = 20 + 1e-3 * normal(random); break;                       // a c1
        case 1: value = cauchy(random); break;                                    // far tails
        case 2: value = std::round(normal(random) * 4) / 4; break;                // many repeats
        case 3: value = uniform(random) < 0.3 ? 0.0 : -0.0; break;                // zeros of both signs
        case 4: value = normal(random) * (uniform(random) < 0.01 ? 1e12 : 1); break;  // outliers
        case 5: value = uniform(random) < 0.001 ? NAN : normal(random); break;
        case 6: value = uniform(random) < 0.5 ? std::round(normal(random)) : -0.0; break;
        default: value = 1e-9 * std::exp(normal(random)); break;                  // an RMS
      }
    }
    if (kind == 1 && round % 5 == 0) values[0] = INFINITY;
    std::array<double, 3> results{};
    const bool ok = bucketQuantiles(values, levels, results);
    const bool isSmooth = (kind == 0 || kind == 7) && count >= 1000;
    smooth += isSmooth ? 1 : 0;
    smoothAnswered += isSmooth && ok ? 1 : 0;
    if (!ok) continue;
    ++answered;
    for (std::size_t i = 0; i < levels.size(); ++i) {
      std::vector<double> copy = values;
      EXPECT_EQ(bitsOf(results[i]), bitsOf(quantile(copy, levels[i]))) << "round " << round << " q " << levels[i];
    }
    std::vector<double> copy = values;
    const SpreadRange range = spreadRange(copy);
    EXPECT_EQ(bitsOf(results[0]), bitsOf(range.low)) << round;
    EXPECT_EQ(bitsOf(results[1]), bitsOf(range.median)) << round;
    EXPECT_EQ(bitsOf(results[2]), bitsOf(range.high)) << round;
    if (HasFailure()) return;
  }
  EXPECT_EQ(smoothAnswered, smooth);
  EXPECT_GT(answered, 100);
}

}  // namespace
}  // namespace lumaret
