// Time of the figuring of one test: the conic fit with the glass to remove and
// the residual (what "figur" computes for a test without single readings), one
// refit alone, and the range of K from 10 000 spread draws, each a full refit,
// on one core.

#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchSupport.h"
#include "evaluation/Evaluation.h"
#include "figuring/Figuring.h"

namespace lumaret {
namespace {

// The typical test of `zones` zones with `measurements` single readings per
// zone on one diameter (none for 1).
TestRecord testWithReadings(int zones, int measurements) {
  return measurements < 2 ? bench::typicalTest(zones) : bench::testWithReadings(zones, 1, measurements);
}

// Argument: zones. The fit, the surface, removal and residual; no spread.
void figureOneTest(benchmark::State& state) {
  const TestRecord record = testWithReadings(static_cast<int>(state.range(0)), 1);
  const FiguringInput input = figuringInput(record, evaluate(record));
  for (auto _ : state) {
    const Figuring figuring = figure(input);
    benchmark::DoNotOptimize(figuring.conicConstant);
  }
}
BENCHMARK(figureOneTest)->ArgName("zones")->Arg(6)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);

// One refit of K and the offset, as every draw of the spread makes it.
void fitConicOnce(benchmark::State& state) {
  const TestRecord record = testWithReadings(12, 1);
  const FiguringInput input = figuringInput(record, evaluate(record));
  for (auto _ : state) benchmark::DoNotOptimize(fitConic(input.zones).k);
}
BENCHMARK(fitConicOnce)->Unit(benchmark::kMicrosecond);

// Arguments: zones, readings per zone. "figur" of a test with single
// readings: the fit and 10 000 draws, each a full refit, on one core.
void figureWithSpread(benchmark::State& state) {
  const TestRecord record = testWithReadings(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const FiguringInput input = figuringInput(record, evaluate(record));
  FiguringSettings settings;
  settings.draws = 10000;
  for (auto _ : state) {
    const Figuring figuring = figure(input, settings);
    benchmark::DoNotOptimize(figuring.conicConstantRange);
  }
}
BENCHMARK(figureWithSpread)->ArgNames({"zones", "readings"})->Args({6, 3})->Args({12, 3})->Args({20, 5})->Unit(benchmark::kMillisecond);

// "figur" of the sample test S300F5 with its single readings, as its test
// record computes it: the fit and 10 000 draws, each a full refit.
void sampleFiguring(benchmark::State& state) {
  const std::optional<TestRecord> record = bench::sampleTest("S300F5");
  if (!record) {
    state.SkipWithError("sample test not found (set LUMARET_SAMPLES to the daten directory)");
    return;
  }
  const FiguringInput input = figuringInput(*record, evaluate(*record));
  for (auto _ : state) {
    const Figuring figuring = figure(input);
    benchmark::DoNotOptimize(figuring.conicConstantRange);
  }
}
BENCHMARK(sampleFiguring)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret
