// Batch output that cannot be written: a command with its standard output
// closed, or on a pipe nobody reads, exits 1 and says why; an image written
// on a full disk leaves the earlier image whole and no temporary file.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProgramRun.h"

extern char** environ;

namespace lumaret {
namespace {

using testing::readFileBytes;
using testing::TemporaryDirectory;

const std::filesystem::path sample = std::filesystem::path(LUMARET_SOURCE_DIR) / "daten/S150F8.dat";

enum class Output { closed, unreadPipe, file };

struct Outcome {
  int exitStatus = -1;
  std::string standardError;
};

// Runs the program with `arguments`, its standard output as `output` says
// (`file`: into `outputFile`), and returns its status and standard error.
Outcome runBatch(const std::vector<std::string>& arguments, Output output,
                 const std::string& outputFile = "") {
  int errors[2];
  int unread[2] = {-1, -1};
  EXPECT_EQ(::pipe2(errors, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  if (output == Output::closed) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else if (output == Output::unreadPipe) {
    EXPECT_EQ(::pipe2(unread, O_CLOEXEC), 0);
    ::close(unread[0]);  // nobody reads: every write fails
    posix_spawn_file_actions_adddup2(&actions, unread[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<std::string> words = {LUMARET_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  EXPECT_EQ(posix_spawn(&child, LUMARET_BINARY, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(errors[1]);
  if (unread[1] >= 0) ::close(unread[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t count; (count = ::read(errors[0], buffer, sizeof buffer)) > 0;) {
    outcome.standardError.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(errors[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

TEST(ReliabilityOutputs, aBatchCommandWhoseStandardOutputCannotBeWrittenFails) {
  const std::vector<std::vector<std::string>> commands = {
      {"bericht", sample.string()},
      {"bericht", "--roh", sample.string()},
      {"uebersicht", sample.string()},
      {"profil", sample.string()},
  };
  for (const auto& command : commands) {
    for (const Output output : {Output::closed, Output::unreadPipe}) {
      SCOPED_TRACE(command.front() + (output == Output::closed ? ", closed" : ", unread pipe"));
      const Outcome outcome = runBatch(command, output);
      EXPECT_EQ(outcome.exitStatus, 1) << outcome.standardError;
      // The reason, in the language of the locale.
      EXPECT_TRUE(outcome.standardError.find("Standardausgabe nicht schreibbar") != std::string::npos ||
                  outcome.standardError.find("standard output cannot be written") != std::string::npos)
          << outcome.standardError;
    }
  }
}

TEST(ReliabilityOutputs, anImageWithStandardOutputClosedIsWrittenWhole) {
  TemporaryDirectory scratch("lumaret-output");
  const std::string image = (scratch / "bild.png").string();
  const Outcome outcome =
      runBatch({"bild", sample.string(), "--diagramm", "fehler", "-o", image}, Output::closed);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  EXPECT_EQ(readFileBytes(image).substr(1, 3), "PNG");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ReliabilityOutputs, anImageOnAFullDiskLeavesTheEarlierImageWhole) {
  TemporaryDirectory scratch("lumaret-output");
  const std::filesystem::path mount = scratch / "klein";
  std::filesystem::create_directory(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=48k") != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  const std::string image = (mount / "bild.png").string();
  // A good image first, at scale 1; then the space filled up to one page.
  Outcome outcome = runBatch({"bild", sample.string(), "--diagramm", "fehler", "-o", image}, Output::file,
                             (scratch / "out.txt").string());
  ASSERT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  const std::string good = readFileBytes(image);
  {
    std::ofstream filler(mount / "fuellung", std::ios::binary);
    const std::string block(1024, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  std::filesystem::resize_file(mount / "fuellung", std::filesystem::file_size(mount / "fuellung") - 4096);
  // Scale 4: far more than the one page left.
  outcome = runBatch({"bild", sample.string(), "--diagramm", "fehler", "--scale", "4", "-o", image},
                     Output::file, (scratch / "out.txt").string());
  EXPECT_EQ(outcome.exitStatus, 1) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("bild.png"), std::string::npos) << outcome.standardError;
  EXPECT_EQ(readFileBytes(image), good) << "the earlier image byte for byte";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(mount)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"bild.png", "fuellung"})) << "no temporary file left";
  ::umount2(mount.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace lumaret
