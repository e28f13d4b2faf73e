// Time of a save and a load of a 20-zone ".dat" file through the main menu's
// procedures: the file list, the name typed, the evaluation, the file written
// beside its target and renamed over it, or read and evaluated with c1
// balanced anew. The files lie in a scratch directory of the temporary file
// system, so the figures are the program's own cost, not a disk's.

#include <benchmark/benchmark.h>

#include <fstream>

#include "BenchSupport.h"
#include "evaluation/Evaluation.h"
#include "readings/TestDataFile.h"

namespace lumaret::bench {
namespace {

constexpr int zones = 20;

// A session whose data directory is a fresh scratch directory with one other
// test in it (the file list of an empty directory is an error, as it was).
struct FileBench {
  FileBench() : bench(typicalTest(zones)) {
    bench.session->dataDirectory = directory.path().string();
    std::ofstream(directory.path() / "MUSTER.dat") << "\"Muster\",200,2000,1,1000,3.4,\"fest\"\r\n";
  }

  void typeName(std::string_view name) {
    bench.keys->clear();
    bench.keys->type(name);
    bench.keys->push(enterKey);
  }

  ScratchDirectory directory;
  BenchSession bench;
};

void saveTwentyZones(benchmark::State& state) {
  FileBench files;
  evaluateTest(*files.bench.session);
  for (auto _ : state) {
    files.typeName("BENCH");
    saveTestData(*files.bench.session);
  }
}
BENCHMARK(saveTwentyZones)->Unit(benchmark::kMicrosecond);

void loadTwentyZones(benchmark::State& state) {
  FileBench files;
  files.typeName("BENCH");
  saveTestData(*files.bench.session);
  for (auto _ : state) {
    files.typeName("BENCH");
    loadTestData(*files.bench.session);
    benchmark::DoNotOptimize(files.bench.session->evaluation.c1);
  }
  if (files.bench.record.zoneCount != zones) state.SkipWithError("the file did not load back");
}
BENCHMARK(loadTwentyZones)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumaret::bench
