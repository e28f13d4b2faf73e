// A dropped connection: the program runs in a terminal as a job of an
// interactive shell, the test typed in and not saved, and the terminal's
// pseudo-terminal master is closed, as sshd closes it when the link drops or
// tmux when its session is killed. The shell's SIGHUP, the kernel's SIGHUP
// and SIGCONT, and reads and writes that fail with EIO follow one another;
// the test must come through in a recovery file.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProgramRun.h"
#include "support/command_support.h"

namespace lumaret {
namespace {

using testing::readFileBytes;
using testing::TemporaryDirectory;
using Clock = std::chrono::steady_clock;

// Reads what the terminal shows for up to `milliseconds`, so that the
// program never waits for its output to be taken.
void drain(int master, int milliseconds) {
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (Clock::now() < end) {
    pollfd watched{master, POLLIN, 0};
    if (::poll(&watched, 1, 20) > 0) {
      char bytes[4096];
      if (::read(master, bytes, sizeof bytes) <= 0) return;
    }
  }
}

// The program's folder: SAMPLE in its data directory and the keys that load
// it, type readings of 1 mm and 2 mm and show Menü 2 (dump 12); then the
// program waits for the terminal's keyboard.
struct ConnectionWork {
  TemporaryDirectory root{"lumaret-connection"};
  std::filesystem::path data = root / "daten";
  ConnectionWork() {
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(std::filesystem::path(LUMARET_SOURCE_DIR) / "tests/data/shell_sample.dat",
                               data / "SAMPLE.DAT");
    std::ofstream(root / "pfad.txt", std::ios::binary) << "\"" << data.string() << "\"\r\n";
    std::ofstream(root / "keys", std::ios::binary) << " \n1SAMPLE\n621\n1\n1\n1\n2\n";
  }
  // The shell's command line that starts the program, its process id in "pid".
  std::string command() const {
    return "cd '" + root.path().string() + "' && sh -c 'echo $$ > pid; exec " + LUMARET_BINARY +
           " --display terminal --keys keys --screens dumps --clock \"2026-12-24 18:30:00\"' 2> err";
  }
  bool atMenu() const { return std::filesystem::exists(root / "dumps" / "0012.txt"); }
  // The whole two-zone test in a recovery file with its .ein, nothing partial.
  void expectRecovery() const {
    std::string recovery;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary file left: " << name;
      if (name.starts_with("gerettet-") && name.ends_with(".dat")) recovery = name;
    }
    ASSERT_FALSE(recovery.empty()) << "no recovery file; standard error: " << readFileBytes(root / "err");
    const std::string bytes = readFileBytes(data / recovery);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2 + 13 * 2) << "the whole two-zone test";
    EXPECT_TRUE(std::filesystem::exists(data / (recovery.substr(0, recovery.size() - 4) + ".ein")));
    EXPECT_NE(readFileBytes(root / "err").find(recovery), std::string::npos) << "the message names it";
  }
};

TEST(ReliabilityConnection, aClosedTerminalUnderAnInteractiveShellLeavesARecoveryFile) {
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  ConnectionWork connection;
  const TemporaryDirectory& work = connection.root;

  // The program, once the shell has gone, is handed to this process.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int master = -1;
  winsize size{};
  size.ws_row = 35;
  size.ws_col = 100;
  const pid_t shell = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::setenv("TERM", "xterm", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string command = connection.command() + "\n";
  ASSERT_EQ(::write(master, command.data(), command.size()), static_cast<ssize_t>(command.size()));
  for (int look = 0; look < 500 && !connection.atMenu(); ++look) drain(master, 20);
  ASSERT_TRUE(connection.atMenu()) << "Menü 2 never came";
  drain(master, 300);  // in its wait for a key
  const pid_t program = std::stoi(readFileBytes(work / "pid"));
  ::close(master);

  // Whoever reaps the program (the shell, or this process once the shell is
  // gone), it must be gone within a few seconds.
  int programStatus = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended == program) programStatus = status;
    if (ended == program || (::kill(program, 0) != 0 && errno == ESRCH)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(shell, SIGKILL);
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  ASSERT_NE(::kill(program, 0), 0) << "the program did not end";
  if (programStatus != -1) {
    EXPECT_TRUE(WIFSIGNALED(programStatus) && WTERMSIG(programStatus) == SIGHUP) << programStatus;
  }
  connection.expectRecovery();
}

// The same session in tmux, ended by `tmux kill-session`: tmux closes the
// pane's terminal and sends the shell its SIGHUP.
TEST(ReliabilityConnection, aKilledTmuxSessionLeavesARecoveryFile) {
  if (::access("/bin/bash", X_OK) != 0 || testing::runCommand({"sh", "-c", "command -v tmux"}).exitStatus != 0) {
    GTEST_SKIP() << "no tmux or bash";
  }
  ConnectionWork connection;
  // The program, once tmux's server and the shell have gone, is handed to
  // this process, which reaps it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string socket = (connection.root / "tmux.socket").string();
  const auto tmux = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-S", socket});
    return testing::runCommand(arguments);
  };
  ASSERT_EQ(tmux({"-f", "/dev/null", "new-session", "-d", "-s", "lumaret", "-x", "100", "-y", "35",
                  "env -i PATH=/usr/bin:/bin TERM=screen LANG=C.UTF-8 HOME=" + connection.root.path().string() +
                      " HISTFILE=/dev/null bash --norc --noprofile -i"})
                .exitStatus,
            0);
  ASSERT_EQ(tmux({"send-keys", "-t", "lumaret", connection.command(), "Enter"}).exitStatus, 0);
  for (int look = 0; look < 500 && !connection.atMenu(); ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool atMenu = connection.atMenu();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // in its wait for a key
  const pid_t program = atMenu ? std::stoi(readFileBytes(connection.root / "pid")) : 0;
  tmux({"kill-session", "-t", "lumaret"});
  ASSERT_TRUE(atMenu) << "Menü 2 never came";

  // Whoever reaps it, it must be gone within a few seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (::kill(program, 0) != 0 && errno == ESRCH) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  tmux({"kill-server"});
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  ASSERT_NE(::kill(program, 0), 0) << "the program did not end";
  connection.expectRecovery();
}

}  // namespace
}  // namespace lumaret
