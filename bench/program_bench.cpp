// The real program, started headless as a user's batch run or a test starts
// it: the time to its first key request, and one full run of a sample test
// from start to quit, with the peak memory of the process; started as a
// script starts it: --version, a batch command on one file, and uebersicht
// of many 12-zone tests, in files a second.
//
// startAgainstTrue takes /bin/true, --version and the headless start by turns,
// and gives their ratios to /bin/true.
//
// The program is the lumaret beside this benchmark (or $LUMARET_PROGRAM); the
// sample test is daten/S300F5.dat of the source tree, found above the build
// directory (or in $LUMARET_SAMPLES).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace lumaret::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* sampleName = "S300F5";

fs::path programPath() {
  if (const char* path = std::getenv("LUMARET_PROGRAM")) return path;
  return fs::read_symlink("/proc/self/exe").parent_path() / "lumaret";
}

std::optional<fs::path> sampleDirectory() {
  if (const char* path = std::getenv("LUMARET_SAMPLES")) return fs::path(path);
  for (fs::path at = fs::read_symlink("/proc/self/exe").parent_path(); at != at.root_path(); at = at.parent_path()) {
    if (fs::exists(at / "daten" / (std::string(sampleName) + ".dat"))) return at / "daten";
  }
  return std::nullopt;
}

struct Finished {
  int status = -1;          // exit status, -1 if the program died by a signal
  long peakKilobytes = 0;   // maximum resident set size
  double seconds = 0;       // wall time from the spawn to the end
};

// Runs `program` (the program by default) with `arguments` in `directory`
// and waits for it.
Finished run(const fs::path& directory, const std::vector<std::string>& arguments,
             const std::string& program = programPath().string()) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  Finished finished;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return finished;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  finished.peakKilobytes = usage.ru_maxrss;
  return finished;
}

// A working directory with pfad.txt naming a data directory that holds the
// sample test, and the key script.
struct RunDirectory {
  explicit RunDirectory(const std::string& keys) {
    data = scratch.path() / "daten";
    fs::create_directories(data);
    if (const auto samples = sampleDirectory()) {
      fs::copy_file(*samples / (std::string(sampleName) + ".dat"), data / (std::string(sampleName) + ".dat"));
      haveSample = true;
    }
    std::ofstream(scratch.path() / "pfad.txt") << '"' << data.string() << "\"\r\n";
    std::ofstream(scratch.path() / "keys") << keys;
  }

  std::vector<std::string> arguments(bool screens) const {
    std::vector<std::string> result = {"--display", "headless", "--keys", "keys",
                                       "--printer", (scratch.path() / "drucker.txt").string(),
                                       "--clock",   "2026-12-24 18:30:00"};
    if (screens) {
      result.push_back("--screens");
      result.push_back((scratch.path() / "screens").string());
    }
    return result;
  }

  ScratchDirectory scratch;
  fs::path data;
  bool haveSample = false;
};

// The mean wall time of one run and the largest peak memory of any.
void setCounters(benchmark::State& state, double seconds, long peakKilobytes, std::int64_t runs) {
  state.counters["wall_ms"] = 1000 * seconds / static_cast<double>(runs);
  state.counters["peak_rss_MB"] = static_cast<double>(peakKilobytes) / 1024;
}

// An empty key script: the program starts, shows the title screen, asks for
// its first key and ends with status 3 because the script is used up. The time
// of the whole run bounds the time to the first key request from above.
// Argument: 1 with screen dumps (the first is written before the request), 0
// without.
void startToFirstKey(benchmark::State& state) {
  RunDirectory directory("");
  const bool screens = state.range(0) != 0;
  double seconds = 0;
  long peak = 0;
  for (auto _ : state) {
    const Finished finished = run(directory.scratch.path(), directory.arguments(screens));
    if (finished.status != 3) {
      state.SkipWithError("the program did not stop at its first key request");
      return;
    }
    seconds += finished.seconds;
    peak = std::max(peak, finished.peakKilobytes);
    state.SetIterationTime(finished.seconds);
  }
  setCounters(state, seconds, peak, state.iterations());
}
BENCHMARK(startToFirstKey)->ArgName("screens")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A whole session on the sample test: title, data directory kept, load, the
// screen report (two pages), the intercept graph with three c1 steps, the
// longitudinal graph with one, the transverse, wavefront and wavefront error
// graphs, the printed report, back to the main menu, quit. Argument as above.
const std::string sampleSessionKeys = std::string(" \n1") + sampleName + "\n61  3{UP}{UP}{DOWN} 4{DOWN} 5 \xC2\xB0 6 98qj";

void fullSampleRun(benchmark::State& state) {
  RunDirectory directory(sampleSessionKeys);
  if (!directory.haveSample) {
    state.SkipWithError("sample test not found (set LUMARET_SAMPLES to the daten directory)");
    return;
  }
  const bool screens = state.range(0) != 0;
  double seconds = 0;
  long peak = 0;
  for (auto _ : state) {
    const Finished finished = run(directory.scratch.path(), directory.arguments(screens));
    if (finished.status != 0) {
      state.SkipWithError("the sample run did not end normally");
      return;
    }
    seconds += finished.seconds;
    peak = std::max(peak, finished.peakKilobytes);
    state.SetIterationTime(finished.seconds);
  }
  setCounters(state, seconds, peak, state.iterations());
}
BENCHMARK(fullSampleRun)->ArgName("screens")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One start that ends by itself: `arguments` in the run directory, which
// holds the sample test as daten/S300F5.dat; the wall time of each run.
void timedRuns(benchmark::State& state, const std::vector<std::string>& arguments) {
  RunDirectory directory("");
  if (!directory.haveSample) {
    state.SkipWithError("sample test not found (set LUMARET_SAMPLES to the daten directory)");
    return;
  }
  double seconds = 0;
  long peak = 0;
  for (auto _ : state) {
    const Finished finished = run(directory.scratch.path(), arguments);
    if (finished.status != 0) {
      state.SkipWithError("the program did not end normally");
      return;
    }
    seconds += finished.seconds;
    peak = std::max(peak, finished.peakKilobytes);
    state.SetIterationTime(finished.seconds);
  }
  setCounters(state, seconds, peak, state.iterations());
}

void versionRun(benchmark::State& state) { timedRuns(state, {"--version"}); }
BENCHMARK(versionRun)->UseManualTime()->Unit(benchmark::kMillisecond);

// A batch command on the one sample test: 0 uebersicht, 1 bericht, 2 profil.
void batchOneFile(benchmark::State& state) {
  static const char* const commands[] = {"uebersicht", "bericht", "profil"};
  const std::string file = std::string("daten/") + sampleName + ".dat";
  timedRuns(state, {commands[state.range(0)], file});
}
BENCHMARK(batchOneFile)->ArgName("uebersicht_bericht_profil")->DenseRange(0, 2)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Runs `arguments` (uebersicht of `count` files) in `directory` for each
// iteration: the files a second.
void overviewRuns(benchmark::State& state, const fs::path& directory, const std::vector<std::string>& arguments,
                  int count) {
  double seconds = 0;
  for (auto _ : state) {
    const Finished finished = run(directory, arguments);
    if (finished.status != 0) {
      state.SkipWithError("uebersicht did not end normally");
      return;
    }
    seconds += finished.seconds;
    state.SetIterationTime(finished.seconds);
  }
  state.counters["files_per_s"] = count * static_cast<double>(state.iterations()) / seconds;
}

// uebersicht of 2000 copies of a 12-zone test (tests/data/report_12zones.dat):
// the files a second of one run, start included.
void overviewOf12ZoneFiles(benchmark::State& state) {
  constexpr int fileCount = 2000;
  const std::optional<fs::path> samples = sampleDirectory();
  const fs::path fixture = samples ? samples->parent_path() / "tests" / "data" / "report_12zones.dat" : fs::path();
  if (!samples || !fs::exists(fixture)) {
    state.SkipWithError("tests/data/report_12zones.dat not found");
    return;
  }
  ScratchDirectory scratch;
  std::vector<std::string> arguments{"uebersicht"};
  for (int i = 0; i < fileCount; ++i) {
    const std::string name = "T" + std::to_string(10000 + i) + ".dat";
    fs::copy_file(fixture, scratch.path() / name);
    arguments.push_back(name);
  }
  overviewRuns(state, scratch.path(), arguments, fileCount);
}
BENCHMARK(overviewOf12ZoneFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

// The starts against /bin/true in the same run, round by round, so that a
// change of the machine's load falls on all three alike: /bin/true, --version
// and a headless start to the first key request. Counters: the median of each
// in ms, its ratio to the median of /bin/true, and the fastest and slowest.
void startAgainstTrue(benchmark::State& state) {
  constexpr int rounds = 400;
  RunDirectory directory("");
  const std::vector<std::vector<std::string>> starts = {{}, {"--version"}, directory.arguments(false)};
  const std::vector<std::string> programs = {"/bin/true", programPath().string(), programPath().string()};
  const std::vector<int> statuses = {0, 0, 3};
  const std::vector<std::string> names = {"true", "version", "headless"};
  for (auto _ : state) {
    std::vector<std::vector<double>> times(starts.size());
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = 0; i < starts.size(); ++i) {
        const Finished finished = run(directory.scratch.path(), starts[i], programs[i]);
        if (finished.status != statuses[i]) {
          state.SkipWithError(("the start " + names[i] + " did not end as expected").c_str());
          return;
        }
        times[i].push_back(1000 * finished.seconds);
      }
    }
    double trueMedian = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      std::sort(times[i].begin(), times[i].end());
      const double median = times[i][times[i].size() / 2];
      if (i == 0) trueMedian = median;
      state.counters[names[i] + "_ms"] = median;
      state.counters[names[i] + "_min"] = times[i].front();
      state.counters[names[i] + "_max"] = times[i].back();
      if (i > 0) state.counters[names[i] + "_ratio"] = median / trueMedian;
    }
  }
}
BENCHMARK(startAgainstTrue)->Iterations(1)->Unit(benchmark::kMillisecond);

// uebersicht of `count` copies of the sample test (13 zones), with its single
// readings beside each copy or without: the files a second of one run.
void overviewOfCopies(benchmark::State& state, int count, bool withReadings, int jobs) {
  const std::optional<fs::path> samples = sampleDirectory();
  if (!samples) {
    state.SkipWithError("sample test not found (set LUMARET_SAMPLES to the daten directory)");
    return;
  }
  ScratchDirectory scratch;
  // Without --jobs where it is 1, so that an earlier program can be measured too.
  std::vector<std::string> arguments{"uebersicht"};
  if (jobs != 1) arguments.insert(arguments.end(), {"--jobs", std::to_string(jobs)});
  for (int i = 0; i < count; ++i) {
    const std::string name = "T" + std::to_string(10000 + i);
    fs::copy_file(*samples / (std::string(sampleName) + ".dat"), scratch.path() / (name + ".dat"));
    if (withReadings) fs::copy_file(*samples / (std::string(sampleName) + ".ein"), scratch.path() / (name + ".ein"));
    arguments.push_back(name + ".dat");
  }
  overviewRuns(state, scratch.path(), arguments, count);
}

// 5000 13-zone tests without single readings.
void overviewOf13ZoneFiles(benchmark::State& state) { overviewOfCopies(state, 5000, false, 1); }
BENCHMARK(overviewOf13ZoneFiles)->UseManualTime()->Unit(benchmark::kMillisecond);

// 500 13-zone tests read twice on one diameter, each with its .ein: the
// ranges of 250 Monte Carlo draws a file. Argument: --jobs.
void overviewWithSingleReadings(benchmark::State& state) {
  overviewOfCopies(state, 500, true, static_cast<int>(state.range(0)));
}
BENCHMARK(overviewWithSingleReadings)->ArgName("jobs")->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// uebersicht of one test (without single readings) in a folder of
// `state.range(0)` tests: the folder is not read for the missing companion.
void oneFileInAFolder(benchmark::State& state) {
  const std::optional<fs::path> samples = sampleDirectory();
  if (!samples) {
    state.SkipWithError("sample test not found (set LUMARET_SAMPLES to the daten directory)");
    return;
  }
  ScratchDirectory scratch;
  for (int i = 0; i < state.range(0); ++i) {
    fs::copy_file(*samples / (std::string(sampleName) + ".dat"), scratch.path() / ("T" + std::to_string(10000 + i) + ".dat"));
  }
  for (auto _ : state) {
    const Finished finished = run(scratch.path(), {"uebersicht", "T10000.dat"});
    if (finished.status != 0) {
      state.SkipWithError("uebersicht did not end normally");
      return;
    }
    state.SetIterationTime(finished.seconds);
  }
}
BENCHMARK(oneFileInAFolder)->ArgName("tests")->Arg(1)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaret::bench
