// Printers that never take the printout: a command that never reads or never
// ends, a named pipe nobody opens or nobody reads, a terminal device (a node
// of our own for a pseudo-terminal) whose output is never read. The program
// waits the printer timeout, takes the error exit with error 24, keeps the
// test, and leaves no process of the command behind. A command's own output
// stays off the screen, and it runs with the default signal dispositions.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProgramRun.h"
#include "support/shell_support.h"

namespace lumaret {
namespace {

using testing::infoScreenReason;
using testing::isInfoScreen;
using testing::isMainMenu;
using testing::ProgramInput;
using testing::ProgramRun;
using testing::runProgram;
using testing::TemporaryDirectory;

const std::string smallTest =
    "\"Test mit 2 Zonen\",200,2000,2,1000,.6832000017166138,\"fest\"\r\n0\r\n"
    "50\r\n25\r\n10.15625\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
    "100\r\n75\r\n11.40625\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";

// Load, print (the printer hangs), the info screen's key, the report.
const std::string printKeys = "\n\n1alt\n69 61";

ProgramRun printTo(const std::string& target) {
  ProgramInput input;
  input.dataFiles["ALT.DAT"] = smallTest;
  input.keys = printKeys;
  input.args = {"--printer", target, "--printer-timeout", "1"};
  input.timeLimit = std::chrono::seconds(30);
  return runProgram(input);
}

void expectNotReadyAndTheTestKept(const ProgramRun& run) {
  ASSERT_FALSE(run.timedOut) << "the program froze";
  EXPECT_EQ(run.exitStatus, 3) << run.describe();
  const auto info = std::find_if(run.screens.begin(), run.screens.end(), isInfoScreen);
  ASSERT_NE(info, run.screens.end()) << "the error exit";
  EXPECT_NE(infoScreenReason(*info).find("(Fehler 24)"), std::string::npos) << *info;
  ASSERT_NE(info + 1, run.screens.end());
  EXPECT_TRUE(isMainMenu(*(info + 1)));
  EXPECT_NE(run.screens.back().find("Test mit 2 Zonen"), std::string::npos) << "the test kept";
}

// Whether a process of that number still runs (a zombie counts as gone).
bool running(pid_t pid) {
  if (::kill(pid, 0) != 0) return false;
  std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  status >> skip >> skip >> state;
  return state != "Z";
}

pid_t pidIn(const std::filesystem::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  in >> pid;
  return pid;
}

TEST(ReliabilityPrinters, aCommandThatNeverEndsOrNeverReadsIsEndedWithAllItsProcesses) {
  const std::vector<std::string> commands = {
      // Reads everything, then never ends; its background child neither.
      "|sleep 600 & echo $! > kind.pid; echo $$ > befehl.pid; cat > /dev/null; wait",
      // Never reads and never ends.
      "|echo $$ > befehl.pid; sleep 600 & echo $! > kind.pid; wait",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const ProgramRun run = printTo(command);
    expectNotReadyAndTheTestKept(run);
    for (const char* file : {"befehl.pid", "kind.pid"}) {
      const pid_t pid = pidIn(run.workDirectory / file);
      ASSERT_GT(pid, 0) << file;
      // Ended by the program; the reaping of an orphan by init may take a moment.
      for (int look = 0; look < 100 && running(pid); ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_FALSE(running(pid)) << file << " left behind";
    }
  }
}

TEST(ReliabilityPrinters, aNamedPipeNobodyOpensOrNobodyReadsDoesNotFreezeTheProgram) {
  TemporaryDirectory scratch("lumaret-printer");
  const std::string unopened = (scratch / "niemand.fifo").string();
  const std::string unread = (scratch / "voll.fifo").string();
  ASSERT_EQ(::mkfifo(unopened.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(unread.c_str(), 0600), 0);
  // A reader that never reads, and the pipe already full.
  const int reader = ::open(unread.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int writer = ::open(unread.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string block(4096, 'x');
  while (::write(writer, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);
  for (const std::string& target : {unopened, unread}) {
    SCOPED_TRACE(target);
    expectNotReadyAndTheTestKept(printTo(target));
  }
  ::close(writer);
  ::close(reader);
}

TEST(ReliabilityPrinters, aTerminalDeviceWhoseOutputIsNeverReadDoesNotFreezeTheProgram) {
  // A pseudo-terminal, reached through a device node of our own in the
  // scratch directory; its master side never reads.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  struct stat slave {};
  ASSERT_EQ(::stat(::ptsname(master), &slave), 0);
  TemporaryDirectory scratch("lumaret-printer");
  const std::string node = (scratch / "drucker.tty").string();
  if (::mknod(node.c_str(), S_IFCHR | 0600, slave.st_rdev) != 0) {
    ::close(master);
    GTEST_SKIP() << "making a device node needs root";
  }
  const int filler = ::open(node.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (filler < 0) {
    ::close(master);
    GTEST_SKIP() << "device nodes are not usable here (a nodev mount)";
  }
  const std::string block(1024, 'x');
  while (::write(filler, block.data(), block.size()) > 0) {
  }
  expectNotReadyAndTheTestKept(printTo(node));
  ::close(filler);
  ::close(master);
}

TEST(ReliabilityPrinters, aCommandsOwnOutputGoesToStandardErrorWithDefaultSignalDispositions) {
  // The program's standard error is a pipe here, not the terminal: the
  // command's output and messages go there, not onto the screen.
  const ProgramRun run = printTo(
      "|echo ausgabe; echo meldung >&2; grep -E '^Sig(Ign|Blk)' /proc/self/status >&2; "
      "cat > /dev/null");
  EXPECT_EQ(run.exitStatus, 3) << run.describe();
  EXPECT_FALSE(std::any_of(run.screens.begin(), run.screens.end(), isInfoScreen)) << "printed";
  for (const char* line : {"ausgabe\n", "meldung\n", "SigBlk:\t0000000000000000\n"}) {
    EXPECT_NE(run.standardError.find(line), std::string::npos) << line << run.describe();
  }
  // No signal of 1 to 31 ignored (SIGPIPE and SIGXFSZ are, in the program);
  // the C library's own real-time signals above are not the program's to set.
  const std::size_t ignored = run.standardError.find("SigIgn:\t");
  ASSERT_NE(ignored, std::string::npos) << run.describe();
  const unsigned long long mask = std::strtoull(run.standardError.c_str() + ignored + 8, nullptr, 16);
  EXPECT_EQ(mask & 0x7fffffffULL, 0u) << run.describe();
  for (const std::string& screen : run.screens) {
    EXPECT_EQ(screen.find("ausgabe"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(run.workDirectory / "drucker.log"));
}

}  // namespace
}  // namespace lumaret
