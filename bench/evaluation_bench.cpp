// Time of one evaluation: a typical test of 6, 12 or 20 zones, already
// balanced and balanced afresh, and the slowest balancing that valid data can
// ask for.

#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchSupport.h"
#include "evaluation/Evaluation.h"
#include "evaluation/Wavefront.h"
#include "evaluation/ZoneReduction.h"

namespace lumaret {
namespace {

// The slowest balancing of valid data: R = 10000 mm (f = 5000 mm, the largest
// the entry accepts) and zones within `outerEdge` of the centre, read
// `offset` mm from the paraboloid with c1 still 0. For an offset the outer edge
// that takes the most steps is about 0.55 / offset mm; the steps then come to
// about 7400 per mm of offset.
TestRecord slowestBalancing(int zones, double offset) {
  TestRecord record;
  record.dataValid = true;
  record.aperture = 100;
  record.focalLength = 5000;
  record.radiusOfCurvature = 10000;
  record.zoneCount = zones;
  const double outerEdge = 0.552 / offset;
  for (int k = 1; k <= zones; ++k) record.zoneEdge[k] = outerEdge * k / zones;
  for (int k = 1; k <= zones; ++k) {
    record.zoneMeanRadius[k] = (record.zoneEdge[k - 1] + record.zoneEdge[k]) / 2;
    record.meanReading[k] = offset;
  }
  return record;
}

using bench::typicalTest;

// Argument: zone count. What every report and diagram runs: c1 is kept.
void evaluateBalanced(benchmark::State& state) {
  TestRecord record = typicalTest(static_cast<int>(state.range(0)));
  record.c1 = C1Choice::keep(evaluate(record).c1);
  for (auto _ : state) {
    const Evaluation evaluation = evaluate(record);
    benchmark::DoNotOptimize(evaluation.wavefrontFigure);
  }
}
BENCHMARK(evaluateBalanced)->ArgName("zones")->Arg(6)->Arg(12)->Arg(20);

// Argument: zone count. The search of the reference parabola alone, on the
// wavefront of the typical test.
void referenceParabola(benchmark::State& state) {
  TestRecord record = typicalTest(static_cast<int>(state.range(0)));
  Evaluation evaluation = evaluate(record);
  for (auto _ : state) {
    fitReferenceParabola(record, evaluation);
    benchmark::DoNotOptimize(evaluation.wavefrontFigure);
  }
}
BENCHMARK(referenceParabola)->ArgName("zones")->Arg(6)->Arg(12)->Arg(20);

// Argument: zone count. What a load or a data entry runs: c1 balanced anew.
void evaluateWithBalancing(benchmark::State& state) {
  const TestRecord start = typicalTest(static_cast<int>(state.range(0)));
  state.counters["steps"] = static_cast<double>(evaluate(start).balancingSteps);
  for (auto _ : state) {
    const Evaluation evaluation = evaluate(start);
    benchmark::DoNotOptimize(evaluation.c1);
  }
}
BENCHMARK(evaluateWithBalancing)->ArgName("zones")->Arg(6)->Arg(12)->Arg(20);

// Arguments: zone count, offset of the readings in mm.
void evaluateSlowestBalancing(benchmark::State& state) {
  const TestRecord start = slowestBalancing(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)));
  state.counters["steps"] = static_cast<double>(evaluate(start).balancingSteps);
  for (auto _ : state) {
    const Evaluation evaluation = evaluate(start);
    benchmark::DoNotOptimize(evaluation.c1);
  }
}
BENCHMARK(evaluateSlowestBalancing)
    ->ArgsProduct({{1, 12, 20}, {100, 1000}})
    ->ArgNames({"zones", "offset_mm"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret
