// Time of one evaluation: a typical 12-zone test, already balanced and
// balanced afresh, and the slowest balancing that valid data can ask for.

#include <benchmark/benchmark.h>

#include <cmath>

#include "evaluation/Evaluation.h"
#include "evaluation/ZoneReduction.h"

namespace lumaret {
namespace {

// A 200 mm f/5 mirror in twelve zones, slightly undercorrected, read on a
// slide 12 mm from its zero.
TestRecord typicalTwelveZones() {
  TestRecord record;
  record.dataValid = true;
  record.aperture = 200;
  record.focalLength = 1000;
  record.radiusOfCurvature = 2000;
  record.zoneCount = 12;
  const double edges[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 100};
  for (int k = 0; k <= 12; ++k) record.zoneEdge[k] = edges[k];
  for (int k = 1; k <= 12; ++k) {
    const double h = (edges[k - 1] + edges[k]) / 2;
    record.zoneMeanRadius[k] = h;
    record.meanReading[k] = 0.85 * h * h / 2000 + 12.3 + 0.002 * std::sin(k);
  }
  return record;
}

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

void evaluateTwelveZonesBalanced(benchmark::State& state) {
  TestRecord record = typicalTwelveZones();
  evaluate(record);
  for (auto _ : state) {
    evaluate(record);
    benchmark::DoNotOptimize(record.wavefrontFigure);
  }
}
BENCHMARK(evaluateTwelveZonesBalanced);

void evaluateTwelveZonesWithBalancing(benchmark::State& state) {
  const TestRecord start = typicalTwelveZones();
  state.counters["steps"] = static_cast<double>(balancingSteps(start));
  TestRecord record = start;
  for (auto _ : state) {
    record.c1 = 0;
    record.c1Balanced = false;
    evaluate(record);
    benchmark::DoNotOptimize(record.c1);
  }
}
BENCHMARK(evaluateTwelveZonesWithBalancing);

// Arguments: zone count, offset of the readings in mm.
void evaluateSlowestBalancing(benchmark::State& state) {
  const TestRecord start = slowestBalancing(static_cast<int>(state.range(0)), static_cast<double>(state.range(1)));
  state.counters["steps"] = static_cast<double>(balancingSteps(start));
  TestRecord record = start;
  for (auto _ : state) {
    record.c1 = 0;
    record.c1Balanced = false;
    evaluate(record);
    benchmark::DoNotOptimize(record.c1);
  }
}
BENCHMARK(evaluateSlowestBalancing)
    ->ArgsProduct({{1, 12, 20}, {100, 1000}})
    ->ArgNames({"zones", "offset_mm"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret
