// Saves of the real program over what is not a regular file: a link named
// NULL.dat to a device node (ours, made in the data directory with the null
// device's numbers), a named pipe X.DAT, a directory. Each save takes the
// error exit with the load's error and leaves the target as it was; the test
// stays in force.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ProgramRun.h"
#include "support/shell_support.h"

namespace lumaret {
namespace {

using testing::infoScreenReason;
using testing::isInfoScreen;
using testing::OwnDirectory;
using testing::ProgramInput;
using testing::runProgram;

const std::string smallTest =
    "\"Test mit 2 Zonen\",200,2000,2,1000,.6832000017166138,\"fest\"\r\n0\r\n"
    "50\r\n25\r\n10.15625\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
    "100\r\n75\r\n11.40625\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";

TEST(ReliabilitySaves, aSaveOverWhatIsNotARegularFileIsRefusedAndLeavesItUntouched) {
  OwnDirectory data;
  data.put("ALT.DAT", smallTest);
  const std::filesystem::path directory = data.path();
  ASSERT_EQ(::mkfifo((directory / "X.DAT").c_str(), 0600), 0);
  std::filesystem::create_directory(directory / "ordner.dat");
  std::vector<std::string> names = {"x", "ordner"};
  const bool node = ::mknod((directory / "geraet").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (node) {
    std::filesystem::create_symlink("geraet", directory / "NULL.dat");
    names.push_back("null");
  }
  ProgramInput input;
  input.pathFile = "\"" + directory.string() + "\"\r\n";
  input.keys = "\n\n1alt\n";
  for (const std::string& name : names) input.keys += "3" + name + "\n ";
  input.keys += "61";
  const testing::ProgramRun run = runProgram(input);
  ASSERT_FALSE(run.timedOut) << "a save waited for the pipe";
  EXPECT_EQ(run.exitStatus, 3) << run.describe();
  std::size_t refusals = 0;
  for (const std::string& screen : run.screens) {
    if (isInfoScreen(screen)) {
      ++refusals;
      EXPECT_NE(infoScreenReason(screen).find("(Fehler 75)"), std::string::npos) << screen;
    }
  }
  EXPECT_EQ(refusals, names.size()) << "one error exit per save";
  EXPECT_NE(run.screens.back().find("Test mit 2 Zonen"), std::string::npos) << "the test kept";

  struct stat info {};
  ASSERT_EQ(::lstat((directory / "X.DAT").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
  EXPECT_TRUE(std::filesystem::is_directory(directory / "ordner.dat"));
  if (node) {
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "NULL.dat"));
    ASSERT_EQ(::lstat((directory / "geraet").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device node is still a device node";
  }
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "a temporary file left";
  }
}

}  // namespace
}  // namespace lumaret
