// The main menu: its rows and colours, the keys that only redraw it, the quit
// confirmation and the way back to it from the evaluation menu.

#include <gtest/gtest.h>

#include <string>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

TEST(MainMenu, ShowsItsRowsInTheirColours) {
  const ProgramRun run = runProgram({.keys = toMainMenu});
  ASSERT_EQ(run.screens.size(), 4u) << run.describe();
  std::vector<std::string> expected = mainMenuRows;
  expected.resize(30);
  EXPECT_EQ(screenRows(run.screens[2]), expected);

  struct Cell {
    int row, column, colour;
  };
  const Cell cells[] = {
      {1, 1, 2}, {1, 76, 2}, {3, 40, 2}, {11, 1, 2},  // separator lines
      {2, 5, 9}, {2, 17, 9},                          // header in slot 1
      {4, 1, 10}, {4, 2, 10}, {10, 2, 10},            // key labels light green
      {4, 5, 9}, {9, 19, 9}, {10, 5, 9},              // texts in slot 1
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(glyphColour(run, 2, cell.row, cell.column), cell.colour) << cell.row << "," << cell.column;
  }
}

TEST(MainMenu, KeysWithoutAnEntryOnlyRedrawIt) {
  // 0, 7 to 9, letters, the degree sign, cursor and function keys (F1 and "?"
  // show the help screen).
  const std::string keys[] = {"0", "7", "9", "a", "{#248}", "{UP}", "{F2}", "-", " ", "{ENTER}"};
  std::string script = toMainMenu;
  for (const std::string& key : keys) script += key;
  const ProgramRun run = runProgram({.keys = script + "Qj"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  ASSERT_EQ(run.screens.size(), 2 + std::size(keys) + 3);
  for (std::size_t screen = 2; screen < 3 + std::size(keys); ++screen) {
    EXPECT_TRUE(isMainMenu(run.screens[screen])) << screen << ":\n" << run.screens[screen];
    EXPECT_EQ(screenRows(run.screens[screen])[11], "") << screen;
  }
}

TEST(MainMenu, JOrjInTheQuitConfirmationEndsTheProgram) {
  for (const char* keys : {"Qj", "QJ", "qj", "qJ"}) {
    const ProgramRun run = runProgram({.keys = toMainMenu + keys});
    EXPECT_EQ(run.exitStatus, 0) << keys << ": " << run.describe();
    ASSERT_EQ(run.screens.size(), 5u) << keys;
    EXPECT_TRUE(isMainMenu(run.screens[3])) << keys;
    EXPECT_EQ(screenRows(run.screens[3])[11], "wirklich beenden ? j/n") << keys;
    // The end shows nothing further.
    EXPECT_EQ(run.screens[4], run.screens[3]) << keys;
  }
}

TEST(MainMenu, AnyOtherAnswerShowsTheInfoScreenThenTheMenu) {
  // Q does not end the program at the info screen.
  for (const char* keys : {"QnQ", "QNx", "Q{ESC}x", "qQQ"}) {
    const ProgramRun run = runProgram({.keys = toMainMenu + keys});
    EXPECT_EQ(run.exitStatus, 3) << keys << ": " << run.describe();
    ASSERT_EQ(run.screens.size(), 7u) << keys << ": " << run.describe();
    EXPECT_TRUE(isInfoScreen(run.screens[4])) << keys << ":\n" << run.screens[4];
    EXPECT_TRUE(isMainMenu(run.screens[5])) << keys << ":\n" << run.screens[5];
    EXPECT_EQ(screenRows(run.screens[5])[11], "") << keys;
  }
}

TEST(MainMenu, TheInfoScreenIsInSlot5BetweenSeparators) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "Qn"});
  ASSERT_EQ(run.screens.size(), 6u) << run.describe();
  ASSERT_TRUE(isInfoScreen(run.screens[4]));
  EXPECT_EQ(glyphColour(run, 4, 1, 1), 2);
  EXPECT_EQ(glyphColour(run, 4, 2, 1), 6);
  EXPECT_EQ(glyphColour(run, 4, 6, 1), 6);
  EXPECT_EQ(glyphColour(run, 4, 7, 1), 2);
}

// The error exit closes the data file of a failed load, so the next load can
// use its channel.
TEST(MainMenu, AfterAFailedLoadTheNextLoadWorks) {
  const std::string sample = fixture("shell_sample.dat");
  const std::string broken = sample.substr(0, sample.find("57.5"));
  const ProgramRun run = runProgram({.keys = toMainMenu + "1broken\nx1sample\n6{#248}",
                                     .dataFiles = {{"BROKEN.DAT", broken}, {"SAMPLE.DAT", sample}}});
  ASSERT_EQ(run.screens.size(), 11u) << run.describe();
  EXPECT_TRUE(isInfoScreen(run.screens[4])) << "the broken file:\n" << run.screens[4];
  EXPECT_TRUE(isMainMenu(run.screens[7])) << "the sample loaded:\n" << run.screens[7];
  EXPECT_NE(run.screens[9].find("Wellenfront"), std::string::npos) << run.screens[9];
}

}  // namespace
}  // namespace lumaret
