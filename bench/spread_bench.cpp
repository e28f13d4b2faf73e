// Time of the spread of a 12-zone test from its single readings: 10 000 Monte
// Carlo draws (each the whole evaluation), the bootstrap beside it, and the
// same on several cores.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "BenchSupport.h"
#include "evaluation/Evaluation.h"
#include "evaluation/ReadingSpread.h"

namespace lumaret {
namespace {

// The typical test of `zones` zones read on 2 diameters × `measurements` measurements.
TestRecord testWithReadings(int zones, int measurements) { return bench::testWithReadings(zones, 2, measurements); }

// Arguments: draws, jobs. Monte Carlo alone.
void monteCarlo(benchmark::State& state) {
  const TestRecord record = testWithReadings(12, 3);
  SpreadSettings settings;
  settings.draws = static_cast<int>(state.range(0));
  settings.jobs = static_cast<int>(state.range(1));
  settings.bootstrap = false;
  for (auto _ : state) {
    const ReadingSpread spread = readingSpread(record, settings);
    benchmark::DoNotOptimize(spread.monteCarlo.ranges.c1.median);
  }
}
BENCHMARK(monteCarlo)->ArgNames({"draws", "jobs"})->Args({10000, 1})->Args({10000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

// Monte Carlo and bootstrap, 10 000 draws each, as "streuung" computes them
// (the bootstrap from five measurements per diameter on).
void bothMethods(benchmark::State& state) {
  const TestRecord record = testWithReadings(12, 5);
  for (auto _ : state) {
    const ReadingSpread spread = readingSpread(record);
    benchmark::DoNotOptimize(spread.bootstrap.ranges.c1.median);
  }
}
BENCHMARK(bothMethods)->Unit(benchmark::kMillisecond);

// Argument: zone count. "streuung" of a test read 2 × 5 times with its default
// settings (10 000 Monte Carlo draws and the bootstrap); the reference parabola
// search is most of a draw at 20 zones.
void streuung(benchmark::State& state) {
  const TestRecord record = testWithReadings(static_cast<int>(state.range(0)), 5);
  for (auto _ : state) {
    const ReadingSpread spread = readingSpread(record);
    benchmark::DoNotOptimize(spread.monteCarlo.ranges.c1.median);
  }
}
BENCHMARK(streuung)->ArgName("zones")->Arg(12)->Arg(20)->Unit(benchmark::kMillisecond);

// "streuung" of the sample test S300F5 (13 zones read 1 × 2 times, in inches
// with a moving source), as its test record computes it: 10 000 Monte Carlo
// draws (too few passes for the bootstrap).
void sampleSpread(benchmark::State& state) {
  const std::optional<TestRecord> record = bench::sampleTest("S300F5");
  if (!record) {
    state.SkipWithError("sample test not found (set LUMARET_SAMPLES to the daten directory)");
    return;
  }
  for (auto _ : state) {
    const ReadingSpread spread = readingSpread(*record);
    benchmark::DoNotOptimize(spread.monteCarlo.ranges.c1.median);
  }
}
BENCHMARK(sampleSpread)->Unit(benchmark::kMillisecond);

// Argument: draws. The ranges of "uebersicht" (Monte Carlo alone) of a
// 12-zone test read 2 × 3 times, with `draws` draws; and what the fewer draws
// cost in precision: over 40 seeds, the standard deviation of each end of the
// ranges of P-V, RMS-LS and Strehl, as a share of the width of that range
// with 10 000 draws (counters *_sd_pct), and the largest of the six.
void overviewRanges(benchmark::State& state) {
  const TestRecord record = testWithReadings(12, 3);
  SpreadSettings settings;
  settings.bootstrap = false;
  const SpreadFigures<SpreadRange> reference = readingSpread(record, settings).monteCarlo.ranges;
  settings.draws = static_cast<int>(state.range(0));
  constexpr int seeds = 40;
  using Figures = SpreadFigures<SpreadRange>;
  const struct {
    const char* name;
    SpreadRange Figures::*figure;
  } figures[] = {{"pv", &Figures::peakToValley}, {"rms_ls", &Figures::rmsLeastSquares}, {"strehl", &Figures::strehl}};
  double largest = 0;
  for (const auto& [name, figure] : figures) {
    double lowSum = 0, lowSquares = 0, highSum = 0, highSquares = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
      settings.seed = static_cast<std::uint64_t>(seed);
      const SpreadRange range = readingSpread(record, settings).monteCarlo.ranges.*figure;
      lowSum += range.low;
      lowSquares += range.low * range.low;
      highSum += range.high;
      highSquares += range.high * range.high;
    }
    const double width = (reference.*figure).high - (reference.*figure).low;
    const auto deviation = [&](double sum, double squares) {
      return std::sqrt(std::max(0.0, (squares - sum * sum / seeds) / (seeds - 1))) / width * 100;
    };
    const double low = deviation(lowSum, lowSquares);
    const double high = deviation(highSum, highSquares);
    state.counters[std::string(name) + "_p05_sd_pct"] = low;
    state.counters[std::string(name) + "_p95_sd_pct"] = high;
    largest = std::max({largest, low, high});
  }
  state.counters["largest_sd_pct"] = largest;
  settings.seed = 1;
  for (auto _ : state) {
    const ReadingSpread spread = readingSpread(record, settings);
    benchmark::DoNotOptimize(spread.monteCarlo.ranges.strehl.low);
  }
}
BENCHMARK(overviewRanges)->ArgName("draws")->Arg(250)->Arg(500)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret
