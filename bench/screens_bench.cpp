// Time of one drawing of each diagram and of the screen report: the guard, the
// evaluation (or the short zone pass), the grid, the curves and the texts on
// the surface, and the key that leaves. Nothing is presented, as on the
// headless device, so the figures are what a c1 step costs before the window
// or terminal shows it.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "evaluation/Evaluation.h"
#include "graphs/InterceptGraph.h"
#include "graphs/LongitudinalGraph.h"
#include "graphs/TransverseGraph.h"
#include "graphs/WavefrontErrorGraph.h"
#include "graphs/WavefrontGraph.h"
#include "reports/ScreenReport.h"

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

// The c1 key loop as the user drives it: cursor-up and cursor-down in turn,
// each a complete redraw; the figure is per step.
void interceptGraphSteps(benchmark::State& state) {
  BenchSession bench(typicalTest(static_cast<int>(state.range(0))));
  evaluateTest(*bench.session);
  constexpr int steps = 100;
  for (auto _ : state) {
    for (int i = 0; i < steps / 2; ++i) {
      bench.keys->push(Key::scan(ScanCode::up));
      bench.keys->push(Key::scan(ScanCode::down));
    }
    bench.keys->push(escapeKey);
    showInterceptGraph(*bench.session);
  }
  state.SetItemsProcessed(state.iterations() * (steps + 1));
}
BENCHMARK(interceptGraphSteps)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret::bench
