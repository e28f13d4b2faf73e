// The cost of a line follows its visible part: a line between end points a
// billion pixels apart, or at infinity, costs what the same line on the screen
// costs.

#include <benchmark/benchmark.h>

#include <limits>

#include "console/ConsoleGraphics.h"
#include "console/Surface.h"

namespace {

using lumaret::Surface;

void drawRepeatedly(benchmark::State& state, float x1, float y1, float x2, float y2) {
  Surface surface;
  for (auto _ : state) {
    lumaret::drawLineOnSurface(surface, x1, y1, x2, y2, 15);
    benchmark::DoNotOptimize(surface.pixels().data());
  }
}

void onScreenDiagonal(benchmark::State& state) { drawRepeatedly(state, 0, 0, 639, 479); }
void billionPixelsAway(benchmark::State& state) { drawRepeatedly(state, -1e9f, -7.5e8f, 1e9f, 7.5e8f); }
void farOffScreen(benchmark::State& state) { drawRepeatedly(state, -1e9f, -1e9f, -1e9f, 1e9f); }
void toInfinity(benchmark::State& state) {
  drawRepeatedly(state, 0, 240, std::numeric_limits<float>::infinity(), 240);
}

BENCHMARK(onScreenDiagonal);
BENCHMARK(billionPixelsAway);
BENCHMARK(farOffScreen);
BENCHMARK(toInfinity);

}  // namespace
