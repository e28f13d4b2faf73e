// Batch output that cannot be written: a command with its standard output
// closed, or on a pipe nobody reads, exits 1 and says why; an image written
// on a full disk leaves the earlier image whole and no temporary file.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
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

// Every output file of every command is written as a .dat is saved: what
// is not a regular file or a link to one is refused and left as it is; a
// link to a file has that file replaced, which keeps its mode; "-o -" is
// standard output.
TEST(ReliabilityOutputs, imagesAndDocumentsFollowTheSaveRules) {
  struct Command {
    std::string name;
    std::vector<std::string> arguments;  // followed by -o TARGET
    std::string magic;                   // the first bytes of what it writes
  };
  const Command commands[] = {
      {"bild", {"bild", sample.string(), "--diagramm", "fehler"}, "\x89PNG"},
      {"protokoll", {"protokoll", sample.string()}, "%PDF"},
      {"maske", {"maske", "--oeffnung", "150", "--brennweite", "1200", "--zonen", "4"}, "%PDF"},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.name);
    TemporaryDirectory scratch("lumaret-output");
    const auto at = [&](const std::string& name) { return (scratch / name).string(); };
    const auto run = [&](const std::string& target, Output output = Output::file) {
      std::vector<std::string> arguments = command.arguments;
      arguments.insert(arguments.end(), {"-o", target});
      return runBatch(arguments, output, at("stdout"));
    };
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    std::filesystem::create_directory(at("ordner"));
    std::filesystem::create_symlink(at("fifo"), at("zur-fifo"));
    std::filesystem::create_symlink("/proc/self/fd/1", at("zur-ausgabe"));
    std::filesystem::create_symlink(at("fehlt"), at("ins-leere"));
    std::ofstream(at("geschuetzt"), std::ios::binary) << "alt";
    std::filesystem::permissions(at("geschuetzt"), std::filesystem::perms::owner_read);
    const bool haveNode = ::mknod(at("geraet").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;  // as /dev/null
    if (haveNode) std::filesystem::create_symlink(at("geraet"), at("zum-geraet"));
    std::vector<std::string> refused = {"fifo", "ordner", "zur-fifo", "zur-ausgabe", "ins-leere", "geschuetzt"};
    if (haveNode) refused.insert(refused.end(), {"geraet", "zum-geraet"});
    for (const std::string& name : refused) {
      SCOPED_TRACE(name);
      // Standard output a pipe, as in a shell, for the link to it.
      const Outcome outcome = run(at(name), name == "zur-ausgabe" ? Output::unreadPipe : Output::file);
      EXPECT_EQ(outcome.exitStatus, 1) << outcome.standardError;
      EXPECT_NE(outcome.standardError.find(name), std::string::npos) << outcome.standardError;
      EXPECT_TRUE(std::filesystem::is_symlink(at(name)) || !std::filesystem::is_regular_file(at(name)) ||
                  readFileBytes(at(name)) == "alt")
          << "left as it was";
    }
    EXPECT_EQ(readFileBytes(at("stdout")).find(command.magic), std::string::npos) << "nothing on standard output";
    EXPECT_TRUE(std::filesystem::is_fifo(at("fifo")));

    // A link to an earlier file: that file replaced, its mode kept, the link kept.
    std::ofstream(at("alt.out"), std::ios::binary) << "alt";
    std::filesystem::permissions(at("alt.out"), std::filesystem::perms(0640));
    std::filesystem::create_symlink(at("alt.out"), at("verweis"));
    Outcome outcome = run(at("verweis"));
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_TRUE(std::filesystem::is_symlink(at("verweis")));
    EXPECT_TRUE(readFileBytes(at("alt.out")).starts_with(command.magic));
    EXPECT_EQ(std::filesystem::status(at("alt.out")).permissions(), std::filesystem::perms(0640));

    // "-o -": the bytes on standard output.
    outcome = run("-", Output::file);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
    EXPECT_TRUE(readFileBytes(at("stdout")).starts_with(command.magic));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
  }
}

// A protokoll killed half way leaves its locked temporary file beside the
// target; the next save in that folder removes it.
TEST(ReliabilityOutputs, whatAKilledDocumentLeftGoesAtTheNextOutput) {
  TemporaryDirectory scratch("lumaret-output");
  std::vector<std::string> words = {LUMARET_BINARY, "protokoll"};
  for (int copy = 0; copy < 60; ++copy) words.push_back(sample.string());
  words.insert(words.end(), {"-o", (scratch / "gross.pdf").string()});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, LUMARET_BINARY, nullptr, nullptr, argv.data(), environ), 0);
  bool started = false;
  for (int look = 0; look < 1000 && !started; ++look) {
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
      started = started || (entry.path().filename().string().ends_with(".tmp") && entry.file_size() > 0);
    }
    if (!started) ::usleep(5000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(started) << "the document was never begun";
  const Outcome outcome =
      runBatch({"bild", sample.string(), "--diagramm", "fehler", "-o", (scratch / "bild.png").string()},
               Output::closed);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"bild.png"})) << "the killed run's temporary file removed";
}

// Screen dumps on a full disk: one message for the first that fails, the
// count at the end, and no empty or half dump left.
TEST(ReliabilityOutputs, screenDumpsOnAFullDiskLeaveNoEmptyFiles) {
  TemporaryDirectory scratch("lumaret-output");
  const std::filesystem::path mount = scratch / "klein";
  std::filesystem::create_directory(mount);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=48k") != 0) {
    GTEST_SKIP() << "mounting a tmpfs needs root";
  }
  // The title screen, the path prompt and the main menu, then the file list
  // and back, five times: some twenty dumps of some 10 KB each.
  std::ofstream(scratch / "keys", std::ios::binary) << " \n4x4x4x4x4x4x4x4x";
  std::ofstream(scratch / "pfad.txt", std::ios::binary) << "\"" << scratch.path().string() << "\"\r\n";
  std::filesystem::copy_file(sample, scratch / "S150F8.dat");
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(scratch.path());
  const Outcome outcome = runBatch({"--display", "headless", "--keys", "keys", "--screens", mount.string()},
                                   Output::file, (scratch / "out.txt").string());
  std::filesystem::current_path(here);
  EXPECT_EQ(outcome.exitStatus, 3) << outcome.standardError;
  EXPECT_EQ(std::count(outcome.standardError.begin(), outcome.standardError.end(), '\n'), 2) << outcome.standardError;
  EXPECT_NE(outcome.standardError.find("screen dumps could not be written"), std::string::npos) << outcome.standardError;
  for (const auto& entry : std::filesystem::directory_iterator(mount)) {
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
  ::umount2(mount.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace lumaret
