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

// The typical test of `zones` zones read on 2 diameters × `measurements`
// measurements, each reading a few hundredths of a millimetre off the zone's mean.
TestRecord testWithReadings(int zones, int measurements) {
  TestRecord record = bench::typicalTest(zones);
  SingleReadings& readings = record.singleReadings;
  readings.unitChoice = 1;
  readings.unitFactor = 1;
  readings.diameterCount = 2;
  readings.measurementsPerZone = measurements;
  readings.zoneCount = zones;
  for (int set = 0; set < readings.setCount(); ++set) {
    for (int zone = 1; zone <= zones; ++zone) {
      readings.typed.push_back(record.meanReading[zone] + 0.03 * std::sin(7.0 * set + 3.0 * zone));
    }
  }
  for (int zone = 1; zone <= zones; ++zone) record.meanReading[zone] = readings.zoneMean(zone);
  return record;
}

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

}  // namespace
}  // namespace lumaret
