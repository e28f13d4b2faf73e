// Time of the spread of a 12-zone test from its single readings: 10 000 Monte
// Carlo draws (each the whole evaluation), the bootstrap beside it, and the
// same on several cores.

#include <benchmark/benchmark.h>

#include <cmath>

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

}  // namespace
}  // namespace lumaret
