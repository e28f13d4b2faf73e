// Signals and limits of the world around the program: a file-size limit
// during a save, ending signals while the program waits for a key script that
// comes through a pipe, a key script of 10 MB, and one of zero bytes without
// end. None kills the program with a test lost or leaves a file half written;
// none makes it take all the memory.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProgramRun.h"
#include "support/shell_support.h"

namespace lumaret {
namespace {

using testing::isInfoScreen;
using testing::readFileBytes;
using testing::TemporaryDirectory;

// A test of 20 zones as the program saves it, some 5 KB with its results.
std::string dataFile(int zones) {
  std::string file = "\"Grenztest\",200,2000," + std::to_string(zones) +
                     ",1000,.6832000017166138,\"fest\"\r\n0\r\n";
  for (int k = 1; k <= zones; ++k) {
    const double mean = 100.0 * (k - 0.5) / zones;
    file += std::to_string(100.0 * k / zones) + "\r\n" + std::to_string(mean) + "\r\n" +
            std::to_string(10 + 0.9 * mean * mean / 2000) + "\r\n";
    for (int j = 3; j < 13; ++j) file += "0\r\n";
  }
  return file;
}

// One run of the program, headless, in `work` (with pfad.txt naming daten/).
struct Outcome {
  int exitStatus = -1;  // -1 when a signal ended it
  int signal = 0;
  long peakKilobytes = 0;
  std::string standardError;
};

struct Launch {
  std::vector<std::string> arguments{};
  std::optional<rlim_t> fileSizeLimit{};
  int standardInput = -1;      // a descriptor for the program's standard input
  int signalAfterDumps = 0;    // send this signal once this many screen dumps exist …
  int signalNumber = 0;        // … this one
  std::vector<int> moreSignals{};       // … then these, 1 ms apart
  std::function<void()> beforeSignal{};  // done just before the signal is sent
  std::vector<std::string> environment{};  // NAME=VALUE, added to the program's
  std::function<void(pid_t)> untilReady{};  // waits for the program, before the signal
  std::function<void()> afterSignals{};     // done once the signals are sent
};

Outcome runIn(const std::filesystem::path& work, const Launch& launch) {
  int errors[2];
  EXPECT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  std::vector<std::string> words = {LUMARET_BINARY, "--display", "headless", "--clock",
                                    "2026-12-24 18:30:00", "--screens", "dumps"};
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(errors[1], STDERR_FILENO);
    if (launch.standardInput >= 0) ::dup2(launch.standardInput, STDIN_FILENO);
    if (::chdir(work.c_str()) != 0) ::_exit(120);
    for (const std::string& setting : launch.environment) ::putenv(const_cast<char*>(setting.c_str()));
    if (launch.fileSizeLimit) {
      const rlimit limit{*launch.fileSizeLimit, *launch.fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(LUMARET_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(errors[1]);
  if (launch.signalNumber != 0) {
    const std::filesystem::path dump =
        work / "dumps" / (std::string(4 - std::to_string(launch.signalAfterDumps).size(), '0') +
                          std::to_string(launch.signalAfterDumps) + ".txt");
    for (int look = 0; look < 500 && !std::filesystem::exists(dump); ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // in its wait for the next key
    if (launch.untilReady) launch.untilReady(child);
    if (launch.beforeSignal) launch.beforeSignal();
    ::kill(child, launch.signalNumber);
    for (const int more : launch.moreSignals) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::kill(child, more);
    }
    if (launch.afterSignals) launch.afterSignals();
  }
  Outcome run;
  char buffer[4096];
  for (ssize_t count; (count = ::read(errors[0], buffer, sizeof buffer)) > 0;) {
    run.standardError.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(errors[0]);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

struct Work {
  TemporaryDirectory root{"lumaret-limits"};
  std::filesystem::path data = root.path() / "daten";
  Work() {
    std::filesystem::create_directories(data);
    std::ofstream(root.path() / "pfad.txt", std::ios::binary) << "\"" << data.string() << "\"\r\n";
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(data / name, std::ios::binary) << bytes;
  }
  void keys(const std::string& text) const { std::ofstream(root.path() / "keys.txt", std::ios::binary) << text; }
  std::set<std::string> dataNames() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data)) names.insert(entry.path().filename().string());
    return names;
  }
  std::vector<std::string> screens() const {
    std::vector<std::string> dumps;
    for (int n = 1;; ++n) {
      const std::string number = std::to_string(n);
      const auto dump = root.path() / "dumps" / (std::string(4 - number.size(), '0') + number + ".txt");
      if (!std::filesystem::exists(dump)) return dumps;
      dumps.push_back(readFileBytes(dump));
    }
  }
};

TEST(ReliabilityLimits, aFileSizeLimitDuringASaveFailsTheSaveNotTheProgram) {
  Work work;
  const std::string small = dataFile(2);
  work.put("GROSS.DAT", dataFile(20));
  work.put("ALT.DAT", small);
  // The large test saved over the small one with a limit of 2 KB per file.
  work.keys("\n\n1gross\n3alt\n 61qj");
  const Outcome run = runIn(work.root.path(), {.arguments = {"--keys", "keys.txt"}, .fileSizeLimit = 2048});
  EXPECT_EQ(run.signal, 0) << "SIGXFSZ ended the program";
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(readFileBytes(work.data / "ALT.DAT"), small) << "the earlier file byte for byte";
  EXPECT_EQ(work.dataNames(), (std::set<std::string>{"ALT.DAT", "GROSS.DAT"})) << "no temporary file";
  const std::vector<std::string> screens = work.screens();
  const auto info = std::find_if(screens.begin(), screens.end(), isInfoScreen);
  ASSERT_NE(info, screens.end()) << "the error exit";
  EXPECT_NE(info->find("(Fehler 61)"), std::string::npos) << *info;
  EXPECT_TRUE(std::any_of(info, screens.end(), [](const std::string& screen) {
    return screen.find("Hx              [mm]   0.000   5.000") != std::string::npos;
  })) << "the test kept: its report after the failed save";
}

TEST(ReliabilityLimits, anEndingSignalWhileAPipedScriptWaitsEndsTheProgramByThatSignal) {
  for (const int signalNumber : {SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    Work work;
    work.put("ALT.DAT", dataFile(2));
    int keys[2];
    ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
    const std::string start = "\n\n1alt\n";
    ASSERT_EQ(::write(keys[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // The main menu after the load is dump 4; then the program waits for the
    // next key of the script, which never comes.
    const Outcome run = runIn(work.root.path(), {.arguments = {"--keys", "-"}, .standardInput = keys[0],
                                              .signalAfterDumps = 4, .signalNumber = signalNumber});
    ::close(keys[0]);
    ::close(keys[1]);
    EXPECT_EQ(run.signal, signalNumber) << run.exitStatus << " " << run.standardError;
    const std::vector<std::string> screens = work.screens();
    ASSERT_GE(screens.size(), 5u) << "the last screen dump written at the end";
    EXPECT_EQ(work.dataNames().count("ALT.DAT"), 1u);
  }
}

TEST(ReliabilityLimits, aKeyScriptOfTenMegabytesIsReadAsAStream) {
  Work work;
  // A quit, then 10 MB the program never needs: read whole, it took some
  // 400 MB as keys.
  work.keys("\n\nqj" + std::string(10 * 1024 * 1024, 'x'));
  const Outcome run = runIn(work.root.path(), {.arguments = {"--keys", "keys.txt"}});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_LT(run.peakKilobytes, 200 * 1024) << "peak memory in KB";
}

TEST(ReliabilityLimits, zeroBytesWithoutEndAreAUsageError) {
  Work work;
  int keys[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  // A writer of zero bytes that never stops, as /dev/zero; it ends when the
  // program has closed the pipe.
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(keys[0]);
    ::signal(SIGPIPE, SIG_DFL);
    const std::string zeros(65536, '\0');
    while (::write(keys[1], zeros.data(), zeros.size()) > 0) {
    }
    ::_exit(0);
  }
  ::close(keys[1]);
  const Outcome run = runIn(work.root.path(), {.arguments = {"--keys", "-"}, .standardInput = keys[0]});
  ::close(keys[0]);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(run.exitStatus, 2) << run.standardError;
  EXPECT_NE(run.standardError.find("{#0}"), std::string::npos) << run.standardError;
  EXPECT_LT(run.peakKilobytes, 200 * 1024);
}

// The test of the recovery runs: SAMPLE loaded, new readings of 1 mm and 2 mm
// typed for its two zones, the report on the screen (dump 13) waiting for a
// key of a script that comes through a pipe and never goes on.
struct UnsavedRun {
  Work work;
  int keys[2] = {-1, -1};
  UnsavedRun() {
    work.put("SAMPLE.DAT", readFileBytes(std::filesystem::path(LUMARET_SOURCE_DIR) / "tests/data/shell_sample.dat"));
    EXPECT_EQ(::pipe2(keys, O_CLOEXEC), 0);
    const std::string typed = " \n1SAMPLE\n621\n1\n1\n1\n2\n1";
    EXPECT_EQ(::write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  }
  ~UnsavedRun() {
    ::close(keys[0]);
    ::close(keys[1]);
  }
  Outcome run(Launch launch) {
    launch.arguments = {"--keys", "-"};
    launch.standardInput = keys[0];
    launch.signalAfterDumps = 13;
    return runIn(work.root.path(), launch);
  }
  // The recovery files in `directory`, each checked whole: the .dat of the
  // two-zone test and its .ein beside it, no temporary file.
  std::vector<std::string> recoveries(const std::filesystem::path& directory) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary file left: " << name;
      if (!name.starts_with("gerettet-") || !name.ends_with(".dat")) continue;
      found.push_back(entry.path().string());
      const std::string bytes = readFileBytes(entry.path());
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2 + 13 * 2) << name;
      EXPECT_TRUE(std::filesystem::exists(directory / (name.substr(0, name.size() - 4) + ".ein"))) << name;
    }
    return found;
  }
};

// Two ending signals in a row (a dropped connection sends the shell's SIGHUP
// and the kernel's): the second cuts nothing short; the recovery file is
// written whole, named, and the program ends by the first.
TEST(ReliabilityLimits, aSecondEndingSignalNeitherCutsTheRecoveryShortNorChangesTheEnd) {
  const struct {
    int first;
    std::vector<int> more;
  } rounds[] = {{SIGHUP, {SIGINT}}, {SIGTERM, {SIGTERM}}, {SIGHUP, {SIGHUP}}, {SIGHUP, {SIGCONT, SIGHUP}}};
  for (const auto& round : rounds) {
    SCOPED_TRACE(strsignal(round.first));
    UnsavedRun unsaved;
    const Outcome run = unsaved.run({.signalNumber = round.first, .moreSignals = round.more});
    EXPECT_EQ(run.signal, round.first) << run.exitStatus << " " << run.standardError;
    const std::vector<std::string> recovered = unsaved.recoveries(unsaved.work.data);
    ASSERT_EQ(recovered.size(), 1u) << run.standardError;
    EXPECT_NE(run.standardError.find(std::filesystem::path(recovered[0]).filename().string()), std::string::npos)
        << run.standardError;
  }
}

// No place for the recovery file in the data directory: it goes to the start
// directory, or, where that is gone too, to $XDG_STATE_HOME/lumaret; the
// message names where it went and why the data directory took none.
TEST(ReliabilityLimits, aRecoveryFileWithoutItsDataDirectoryGoesToTheNextPlace) {
  {
    UnsavedRun unsaved;
    const Outcome run = unsaved.run(
        {.signalNumber = SIGTERM, .beforeSignal = [&] { std::filesystem::remove_all(unsaved.work.data); }});
    EXPECT_EQ(run.signal, SIGTERM) << run.standardError;
    const std::vector<std::string> recovered = unsaved.recoveries(unsaved.work.root.path());
    ASSERT_EQ(recovered.size(), 1u) << run.standardError;
    EXPECT_NE(run.standardError.find(recovered[0]), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardError.find(unsaved.work.data.string() + ": "), std::string::npos) << run.standardError;
  }
  {
    UnsavedRun unsaved;
    TemporaryDirectory state("lumaret-state");
    const Outcome run = unsaved.run({.signalNumber = SIGHUP,
                                     .beforeSignal = [&] { std::filesystem::remove_all(unsaved.work.root.path()); },
                                     .environment = {"XDG_STATE_HOME=" + state.path().string()}});
    EXPECT_EQ(run.signal, SIGHUP) << run.standardError;
    const std::vector<std::string> recovered = unsaved.recoveries(state.path() / "lumaret");
    ASSERT_EQ(recovered.size(), 1u) << run.standardError;
    EXPECT_NE(run.standardError.find(recovered[0]), std::string::npos) << run.standardError;
    std::filesystem::create_directories(unsaved.work.root.path());  // for the directory's own clean-up
  }
}

// TERM and HUP while a save is held half way: a load of another run holds
// the pair lock of the data directory (shared), so the save waits for it with
// both temporary files written. The wait gives way to the signals; the save
// completes (the pair renamed), no temporary file is left, and the program
// ends by a signal it took with nothing to recover.
TEST(ReliabilityLimits, endingSignalsDuringADelayedSaveLetItCompleteAndLeaveNoTemporaryFile) {
  if (!std::filesystem::exists("/proc/self/syscall")) GTEST_SKIP() << "no /proc/PID/syscall to see the wait";
  Work work;
  work.put("SAMPLE.DAT", readFileBytes(std::filesystem::path(LUMARET_SOURCE_DIR) / "tests/data/shell_sample.dat"));
  int keys[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  // SAMPLE loaded, readings of 1 mm and 2 mm typed, back to Menü 1 and saved as NEU.
  const std::string typed = " \n1SAMPLE\n621\n1\n1\n1\n2\n1 83NEU\n";
  ASSERT_EQ(::write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  const int reader = ::open(work.data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);

  bool held = false;
  const auto inTheSave = [&](pid_t program) {
    // The save waits in flock(2) for the pair lock, its temporary files whole.
    const std::string syscall = "/proc/" + std::to_string(program) + "/syscall";
    for (int look = 0; look < 500 && !held; ++look) {
      std::string number;
      std::ifstream(syscall) >> number;
      held = number == std::to_string(SYS_flock);
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work.data)) {
      temporaries += entry.path().filename().string().ends_with(".tmp");
    }
    EXPECT_EQ(temporaries, 2) << "the .dat and the .ein written, waiting to be renamed";
  };
  const Outcome run = runIn(work.root.path(), {.arguments = {"--keys", "-"},
                                               .standardInput = keys[0],
                                               .signalAfterDumps = 16,
                                               // Both arrive while the save waits: the
                                               // program is stopped while they are sent.
                                               .signalNumber = SIGSTOP,
                                               .moreSignals = {SIGTERM, SIGHUP, SIGCONT},
                                               .untilReady = inTheSave,
                                               .afterSignals = [&] { ::close(reader); }});
  ::close(keys[0]);
  ::close(keys[1]);
  EXPECT_TRUE(held) << "the save never waited for the lock";
  // Pending together, the two are taken in the kernel's order; the program
  // ends by the one it took first.
  EXPECT_TRUE(run.signal == SIGHUP || run.signal == SIGTERM) << run.signal << " " << run.standardError;
  EXPECT_EQ(work.dataNames(), (std::set<std::string>{"SAMPLE.DAT", "NEU.dat", "NEU.ein"})) << run.standardError;
  const std::string saved = readFileBytes(work.data / "NEU.dat");
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2 + 13 * 2);
  EXPECT_NE(saved.find("\r\n1\r\n"), std::string::npos) << "the typed readings";
}

}  // namespace
}  // namespace lumaret
