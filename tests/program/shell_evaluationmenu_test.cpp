// The evaluation menu: its rows and colours, the way back to the main menu any
// number of times, the keys that only redraw it, the quit confirmation, the
// unlisted key of the wavefront graph and the no-data guard of its entries.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

TEST(EvaluationMenu, ShowsItsRowsInTheirColours) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "6"});
  ASSERT_EQ(run.screens.size(), 5u) << run.describe();
  std::vector<std::string> expected = evaluationMenuRows;
  expected.resize(30);
  EXPECT_EQ(screenRows(run.screens[3]), expected);

  struct Cell {
    int row, column, colour;
  };
  const Cell cells[] = {
      {1, 1, 2}, {3, 76, 2}, {14, 1, 2},    // separator lines
      {2, 5, 6}, {2, 17, 6},                // header in slot 5
      {4, 1, 14}, {4, 2, 14}, {13, 2, 14},  // key labels in slot 6
      {4, 5, 6}, {9, 22, 6}, {13, 5, 6},    // texts in slot 5
  };
  for (const Cell& cell : cells) {
    EXPECT_EQ(glyphColour(run, 3, cell.row, cell.column), cell.colour) << cell.row << "," << cell.column;
  }
}

TEST(EvaluationMenu, EightAndSixMoveBetweenTheMenus) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "686868"});
  ASSERT_EQ(run.screens.size(), 10u) << run.describe();
  for (std::size_t screen = 2; screen < 9; screen += 2) EXPECT_TRUE(isMainMenu(run.screens[screen])) << screen;
  for (std::size_t screen = 3; screen < 9; screen += 2) EXPECT_TRUE(isEvaluationMenu(run.screens[screen])) << screen;
}

// Lowers the stack limit that the programs started meanwhile inherit.
class StackLimit {
 public:
  explicit StackLimit(rlim_t bytes) {
    getrlimit(RLIMIT_STACK, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_STACK, &lowered);
  }
  ~StackLimit() { setrlimit(RLIMIT_STACK, &saved_); }
  StackLimit(const StackLimit&) = delete;
  StackLimit& operator=(const StackLimit&) = delete;

 private:
  rlimit saved_{};
};

// Each round trip returns from the evaluation menu to the main menu's loop, so
// nothing builds up however often it is made: ten thousand trips run in a
// stack of 1 MiB, which menus that called each other would overflow. Without
// screen dumps, for speed; the round trips above check the screens.
TEST(EvaluationMenu, RoundTripsAccumulateNothing) {
  std::string keys = toMainMenu;
  for (int trip = 0; trip < 10000; ++trip) keys += "68";
  keys += "Qj";
  ProgramRun run;
  {
    const StackLimit limit(1024 * 1024);
    run = runProgram({.keys = keys, .screens = false});
  }
  EXPECT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(run.signal, 0);
  EXPECT_FALSE(run.timedOut);
}

TEST(EvaluationMenu, KeysWithoutAnEntryOnlyRedrawIt) {
  const std::string keys[] = {"0", "a", "z", "{UP}", "{F10}", "-", "{ENTER}"};
  std::string script = toMainMenu + "6";
  for (const std::string& key : keys) script += key;
  const ProgramRun run = runProgram({.keys = script});
  ASSERT_EQ(run.screens.size(), 3 + std::size(keys) + 2) << run.describe();
  for (std::size_t screen = 3; screen < 4 + std::size(keys); ++screen) {
    EXPECT_TRUE(isEvaluationMenu(run.screens[screen])) << screen << ":\n" << run.screens[screen];
  }
}

TEST(EvaluationMenu, QuitConfirmationEndsOrLeadsToTheMainMenu) {
  {
    const ProgramRun run = runProgram({.keys = toMainMenu + "6qj"});
    EXPECT_EQ(run.exitStatus, 0) << run.describe();
    ASSERT_EQ(run.screens.size(), 6u);
    EXPECT_EQ(screenRows(run.screens[4])[14], "wirklich beenden ? j/n");
  }
  const ProgramRun run = runProgram({.keys = toMainMenu + "6QnQ"});
  EXPECT_EQ(run.exitStatus, 3) << run.describe();
  ASSERT_EQ(run.screens.size(), 8u) << run.describe();
  EXPECT_TRUE(isInfoScreen(run.screens[5])) << run.screens[5];
  EXPECT_TRUE(isMainMenu(run.screens[6])) << "not back to the evaluation menu:\n" << run.screens[6];
}

// Every entry that needs data refuses without it and leads to the restart
// point; the menu itself does not look at the data.
TEST(EvaluationMenu, EntriesWithoutDataLeadToTheRestartPoint) {
  for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "9", "{#248}"}) {
    const ProgramRun run =
        runProgram({.keys = toMainMenu + "6" + key + "x", .dataFiles = {{"pfad.txt", "\"/tmp\"\r\n"}}});
    ASSERT_EQ(run.screens.size(), 7u) << key << ": " << run.describe();
    const std::vector<std::string> rows = screenRows(run.screens[4]);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Keine sinnvollen Daten - bitte Daten eingeben!"), rows.end())
        << key << ":\n" << run.screens[4];
    EXPECT_EQ(rowsFrom(run.screens[5], 1, 4), startPromptRows("/tmp")) << key;
  }
}

// With a test loaded, the degree sign shows the wavefront graph, and the menu
// is drawn again after it; so do ^ and `, which keyboards without ° have.
TEST(EvaluationMenu, TheDegreeSignShowsTheWavefrontGraph) {
  for (const char* key : {"°", "^", "`"}) {
    const ProgramRun run = runProgram({.keys = toMainMenu + "1sample\n6" + key + "x",
                                       .dataFiles = {{"SAMPLE.DAT", fixture("shell_sample.dat")}}});
    ASSERT_EQ(run.screens.size(), 9u) << key << run.describe();
    EXPECT_TRUE(isMainMenu(run.screens[4])) << "loaded:\n" << run.screens[4];
    EXPECT_TRUE(isEvaluationMenu(run.screens[5])) << run.screens[5];
    EXPECT_FALSE(isEvaluationMenu(run.screens[6])) << key;
    EXPECT_NE(run.screens[6].find("Wellenfront"), std::string::npos) << key << run.screens[6];
    EXPECT_TRUE(isEvaluationMenu(run.screens[7])) << run.screens[7];
  }
}

}  // namespace
}  // namespace lumaret
