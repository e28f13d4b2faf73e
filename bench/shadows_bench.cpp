// Time of the knife-edge picture: 512 × 512 pixels (a 1024-point transform
// across the knife for each row) with an 8-point source and with the default
// source, the Ronchigram of the same size, the pictures of a 13-zone test's
// page in the test record (13 views of 128 pixels, a Ronchigram of 320), and
// one knife step of the S screen (picture, dither and legend) as the user
// drives it.

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "evaluation/Evaluation.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/Ronchigram.h"
#include "shadows/ShadowTestOf.h"
#include "shell/KnifeEdgeScreen.h"

namespace lumaret::bench {
namespace {

// Argument: source points (0: the default, as many as the slit needs).
void knifeEdge512(benchmark::State& state) {
  const MeasuredSurface surface(shadowTestOf(typicalTest(12)));
  KnifeSettings settings;
  settings.knife = surface.zoneReading(6);
  settings.pixels = 512;
  settings.sourcePoints = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(knifeEdgeImage(surface, settings).values.data());
}
BENCHMARK(knifeEdge512)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond);

void ronchigram512(benchmark::State& state) {
  const MeasuredSurface surface(shadowTestOf(typicalTest(12)));
  RonchiSettings settings;
  settings.offset = -5;
  settings.pixels = 512;
  for (auto _ : state) benchmark::DoNotOptimize(ronchigram(surface, settings).values.data());
}
BENCHMARK(ronchigram512)->Unit(benchmark::kMillisecond);

// As the test record's page of shadows: each zone's view at its reading, 128
// pixels, and the Ronchigram of 320 pixels (argument 0: the views, 1: the
// Ronchigram).
void testRecordShadows(benchmark::State& state) {
  const MeasuredSurface surface(shadowTestOf(typicalTest(13)));
  for (auto _ : state) {
    if (state.range(0) == 0) {
      for (int k = 1; k <= surface.zoneCount(); ++k) {
        KnifeSettings settings;
        settings.knife = surface.zoneReading(k);
        settings.pixels = 128;
        benchmark::DoNotOptimize(knifeEdgeImage(surface, settings).values.data());
      }
    } else {
      RonchiSettings settings;
      settings.offset = -5;
      settings.pixels = 320;
      benchmark::DoNotOptimize(ronchigram(surface, settings).values.data());
    }
  }
}
BENCHMARK(testRecordShadows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The S screen's ↑ and ↓ in turn, each a complete redraw; the figure is per step.
void knifeEdgeScreenSteps(benchmark::State& state) {
  BenchSession bench(typicalTest(12));
  evaluateTest(*bench.session);
  constexpr int steps = 10;
  for (auto _ : state) {
    for (int i = 0; i < steps / 2; ++i) {
      bench.keys->push(Key::scan(ScanCode::up));
      bench.keys->push(Key::scan(ScanCode::down));
    }
    bench.keys->push(escapeKey);
    showKnifeEdgeScreen(*bench.session);
  }
  state.SetItemsProcessed(state.iterations() * (steps + 1));
}
BENCHMARK(knifeEdgeScreenSteps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret::bench
