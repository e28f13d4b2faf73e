// Time of one drawing of each diagram and of the screen report: the guard, the
// evaluation (or the short zone pass), the grid, the curves and the texts on
// the surface, and the key that leaves. Nothing is presented, as on the
// headless device, so the figures are what a c1 step costs before the window
// or terminal shows it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>

#include "BenchSupport.h"
#include "evaluation/Evaluation.h"
#include "graphs/InterceptGraph.h"
#include "graphs/LongitudinalGraph.h"
#include "graphs/TransverseGraph.h"
#include "graphs/WavefrontErrorGraph.h"
#include "graphs/WavefrontGraph.h"
#include "reports/ScreenReport.h"
#include "console/Surface.h"

namespace lumaret::bench {
namespace {

// Argument: zone count. The test is balanced once beforehand, as it is by the
// time the user opens a diagram; the benchmark's key then leaves at once. The
// screen report waits for a key after its first page when the zones need two.
void redraw(benchmark::State& state, void (*show)(Session&)) {
  BenchSession bench(typicalTest(static_cast<int>(state.range(0))));
  evaluateTest(*bench.session);
  auto leaveKeys = [&] {
    bench.keys->clear();
    for (int i = 0; i < 2; ++i) bench.keys->push(escapeKey);
  };
  // The aberration graphs run the full evaluation only on their first use.
  leaveKeys();
  show(*bench.session);
  for (auto _ : state) {
    leaveKeys();
    show(*bench.session);
    benchmark::DoNotOptimize(bench.console->surface().pixels().data());
  }
}

void interceptGraph(benchmark::State& state) { redraw(state, showInterceptGraph); }
void longitudinalGraph(benchmark::State& state) { redraw(state, showLongitudinalGraph); }
void transverseGraph(benchmark::State& state) { redraw(state, showTransverseGraph); }
void wavefrontGraph(benchmark::State& state) { redraw(state, showWavefrontGraph); }
void wavefrontErrorGraph(benchmark::State& state) { redraw(state, showWavefrontErrorGraph); }
void screenReport(benchmark::State& state) { redraw(state, showTestReport); }

BENCHMARK(interceptGraph)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(longitudinalGraph)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(transverseGraph)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(wavefrontGraph)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(wavefrontErrorGraph)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(screenReport)->Arg(12)->Arg(20)->Unit(benchmark::kMicrosecond);

// The yardstick of a c1 step: one memset of a 640 × 480 surface's pixels.
std::array<std::uint8_t, Surface::width * Surface::height> memsetPixels;

void surfaceMemset(benchmark::State& state) {
  std::uint8_t colour = 0;
  for (auto _ : state) {
    std::memset(memsetPixels.data(), ++colour, memsetPixels.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(surfaceMemset)->Unit(benchmark::kMicrosecond);

// The quickest of a few rounds of memsets, in ns per memset.
double memsetNanoseconds() {
  using Clock = std::chrono::steady_clock;
  constexpr int perRound = 200;
  double quickest = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < perRound; ++i) {
      std::memset(memsetPixels.data(), i, memsetPixels.size());
      benchmark::ClobberMemory();
    }
    quickest = std::min(quickest, std::chrono::duration<double, std::nano>(Clock::now() - start).count() / perRound);
  }
  return quickest;
}

// The c1 key loop as the user drives it: cursor-up and cursor-down in turn,
// each a complete redraw; the figure is per step. The counter memsets is a
// step in memsets of the surface, both timed in this run (quickest of its
// rounds each, so that a disturbed round does not count).
void interceptGraphSteps(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchSession bench(typicalTest(static_cast<int>(state.range(0))));
  evaluateTest(*bench.session);
  constexpr int steps = 100;
  double quickestStep = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    for (int i = 0; i < steps / 2; ++i) {
      bench.keys->push(Key::scan(ScanCode::up));
      bench.keys->push(Key::scan(ScanCode::down));
    }
    bench.keys->push(escapeKey);
    const Clock::time_point start = Clock::now();
    showInterceptGraph(*bench.session);
    quickestStep = std::min(quickestStep,
                            std::chrono::duration<double, std::nano>(Clock::now() - start).count() / (steps + 1));
  }
  state.SetItemsProcessed(state.iterations() * (steps + 1));
  state.counters["memsets"] = quickestStep / memsetNanoseconds();
}
BENCHMARK(interceptGraphSteps)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret::bench
