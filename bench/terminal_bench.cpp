// Time of the terminal's part of a c1 step on a diagram: the cells worked out
// from the surface and the escape sequences that change the screen, and the
// whole step with that presenting against the headless step (interceptGraphSteps
// in screens_bench).

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSupport.h"
#include "console/devices/TerminalRenderer.h"
#include "evaluation/Evaluation.h"
#include "graphs/InterceptGraph.h"

namespace lumaret::bench {
namespace {

// Keys from a queue; every presented surface goes through the terminal's
// frames and renderer, or is kept when `keep` is set.
class TerminalKeys : public QueuedKeys {
 public:
  void present(const Surface& surface) override {
    if (keep) kept.push_back(surface);
    bytes += renderer.update(frames.frame(surface, TerminalGraphics::braille)).size();
  }

  bool keep = false;
  std::vector<Surface> kept;
  TerminalFrames frames;
  TerminalRenderer renderer;
  std::size_t bytes = 0;
};

struct TerminalSession {
  explicit TerminalSession(int zones) : record(typicalTest(zones)) {
    auto device = std::make_unique<TerminalKeys>();
    keys = device.get();
    console = std::make_unique<Console>(std::move(device), ConsoleSettings{});
    console->setScreenMode();
    session = std::make_unique<Session>(*console, record);
    session->colours.setStartValues();
    evaluateTest(*session);
  }

  TestRecord record;
  TerminalKeys* keys = nullptr;
  std::unique_ptr<Console> console;
  std::unique_ptr<Session> session;
};

// The intercept graph before and after one cursor step, as the device is given them.
std::vector<Surface> stepSurfaces() {
  TerminalSession bench(20);
  bench.keys->keep = true;
  bench.keys->push(Key::scan(ScanCode::up));
  bench.keys->push(escapeKey);
  showInterceptGraph(*bench.session);
  return bench.keys->kept;
}

// Every cell worked out from the surface, as on the first frame.
void terminalFrameFull(benchmark::State& state) {
  const std::vector<Surface> surfaces = stepSurfaces();
  for (auto _ : state) {
    TerminalFrame frame = terminalFrame(surfaces.front(), TerminalGraphics::braille);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(terminalFrameFull)->Unit(benchmark::kMicrosecond);

// The frames of a cursor step in turn, each with the sequences that show it:
// what a c1 step costs the terminal device beyond drawing.
void terminalStepFrame(benchmark::State& state) {
  const std::vector<Surface> surfaces = stepSurfaces();
  if (surfaces.size() < 2) throw std::logic_error("the step presented no second surface");
  TerminalFrames frames;
  TerminalRenderer renderer;
  renderer.update(frames.frame(surfaces[0], TerminalGraphics::braille));
  std::size_t i = 1;
  for (auto _ : state) {
    const std::string out = renderer.update(frames.frame(surfaces[i], TerminalGraphics::braille));
    benchmark::DoNotOptimize(out.data());
    i = i == 1 ? 0 : 1;
  }
}
BENCHMARK(terminalStepFrame)->Unit(benchmark::kMicrosecond);

// interceptGraphSteps with every surface presented through the terminal.
void interceptGraphTerminalSteps(benchmark::State& state) {
  TerminalSession bench(static_cast<int>(state.range(0)));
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
BENCHMARK(interceptGraphTerminalSteps)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret::bench
