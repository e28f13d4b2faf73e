// The file list "(4)" and the change of directory "(5)" of the main menu.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

// Three dumps come before the key 4, with the main menu as number 2, so the listing is number 3.
// Here x leads on to the menu in dump 4, and the sixth dump is the one at the end of the run.
TEST(FileList, ShowsTheDatFilesInAnyCaseThenWaitsForAKey) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "4x",
                                     .dataFiles = {{"A.DAT", "1"}, {"b.dat", ""}, {"Mixed.Dat", ""},
                                                   {"notes.txt", ""}, {"x.dat.bak", ""}}});
  ASSERT_EQ(run.screens.size(), 6u) << run.describe();
  const std::vector<std::string> rows = screenRows(run.screens[3]);
  EXPECT_EQ(rows[0], separator);
  EXPECT_EQ(rows[1], run.dataDirectory.string());
  // Each name is padded to eight characters before its extension, with six blanks up to the next
  // entry. The order ignores case: by byte values "Mixed" would stand before "b". notes.txt and
  // x.dat.bak are left out, as .dat has to be the last extension.
  EXPECT_EQ(rows[2], "A       .DAT      b       .dat      Mixed   .Dat");
  // The number of free bytes depends on the machine, so only the end of the line is compared.
  EXPECT_TRUE(rows[3].ends_with(" Bytes frei")) << rows[3];
  EXPECT_EQ(rows[4], separator);
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(glyphColour(run, 3, 1, 1), 2);
  // glyphColour counts rows from 1, so its row 3 is rows[2], the line with the names.
  EXPECT_EQ(glyphColour(run, 3, 3, 1), 9) << "the listing in slot 1";
  EXPECT_EQ(glyphColour(run, 3, 5, 1), 2);
  EXPECT_TRUE(isMainMenu(run.screens[4]));
}

TEST(FileList, QAtItsKeyWaitEndsTheProgram) {
  for (const char* key : {"Q", "q"}) {
    const ProgramRun run = runProgram({.keys = toMainMenu + "4" + key, .dataFiles = {{"A.DAT", ""}}});
    EXPECT_EQ(run.exitStatus, 0) << key << ": " << run.describe();
    // One dump fewer than after x: the main menu is not drawn again between the listing and the
    // end.
    EXPECT_EQ(run.screens.size(), 5u) << key;
  }
}

TEST(FileList, ADirectoryWithoutDatFilesTakesTheErrorExit) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "4x", .dataFiles = {{"notes.txt", ""}}});
  ASSERT_EQ(run.screens.size(), 6u) << run.describe();
  EXPECT_TRUE(isInfoScreen(run.screens[3])) << run.screens[3];
  EXPECT_TRUE(isMainMenu(run.screens[4])) << run.screens[4];
}

TEST(ChangeDirectory, AnEmptyAnswerTakesTheErrorExitAndKeepsThePath) {
  // Enter alone gives the empty answer, x leaves the info screen, and the second 5 opens the
  // prompt again to show which path is in force.
  const ProgramRun run = runProgram({.keys = toMainMenu + "5\nx5", .dataFiles = {{"A.DAT", ""}}});
  ASSERT_EQ(run.screens.size(), 8u) << run.describe();
  const std::vector<std::string> prompt = changePromptRows(run.dataDirectory.string());
  EXPECT_EQ(rowsFrom(run.screens[3], 1, prompt.size()), prompt);
  EXPECT_EQ(glyphColour(run, 3, 2, 1), 9) << "the prompt in slot 1";
  EXPECT_TRUE(isInfoScreen(run.screens[4])) << run.screens[4];
  EXPECT_TRUE(isMainMenu(run.screens[5])) << run.screens[5];
  EXPECT_EQ(rowsFrom(run.screens[6], 1, prompt.size()), prompt) << "the path is unchanged";
}

TEST(ChangeDirectory, ATypedPathIsListedFromThenOn) {
  OwnDirectory other;
  other.put("OTHER.DAT", "");
  // A valid path leads straight back to the main menu, with no key in between. A.DAT lies in the
  // directory left behind, so a listing of the old path would show it.
  const ProgramRun run =
      runProgram({.keys = toMainMenu + "5" + other.path() + "\n4x", .dataFiles = {{"A.DAT", ""}}});
  ASSERT_EQ(run.screens.size(), 8u) << run.describe();
  EXPECT_TRUE(isMainMenu(run.screens[4])) << run.screens[4];
  const std::vector<std::string> rows = screenRows(run.screens[5]);
  EXPECT_EQ(rows[1], other.path());
  EXPECT_EQ(rows[2], "OTHER   .DAT");
}

// After a failed change the typed path is in force: the listing fails the
// same way until a valid path is typed.
TEST(ChangeDirectory, AMissingDirectoryTakesTheErrorExitAndStaysInForce) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "5/keiner/da\nx4x5", .dataFiles = {{"A.DAT", ""}}});
  ASSERT_EQ(run.screens.size(), 10u) << run.describe();
  EXPECT_TRUE(isInfoScreen(run.screens[4])) << run.screens[4];
  EXPECT_TRUE(isMainMenu(run.screens[5])) << run.screens[5];
  EXPECT_TRUE(isInfoScreen(run.screens[6])) << "the listing fails:\n" << run.screens[6];
  EXPECT_EQ(rowsFrom(run.screens[8], 1, 4), changePromptRows("/keiner/da"));
}

// The change of directory moves the working directory too, so the restart
// point of a no-data guard looks for pfad.txt in the new directory: found,
// its path is back in force; missing, the error exit keeps the typed path.
TEST(ChangeDirectory, TheNextRestartReadsPfadTxtInTheNewDirectory) {
  OwnDirectory typed;
  typed.put("TYPED.DAT", "");
  {
    OwnDirectory named;
    typed.put("pfad.txt", "\"" + named.path() + "\"\r\n");
    // 6 opens the evaluation menu, 2 meets the no-data guard and x leaves it, which makes dump 7
    // the restart point's prompt.
    const ProgramRun run = runProgram({.keys = toMainMenu + "5" + typed.path() + "\n62x"});
    ASSERT_EQ(run.screens.size(), 9u) << run.describe();
    const std::vector<std::string> prompt = startPromptRows(named.path());
    EXPECT_EQ(rowsFrom(run.screens[7], 1, prompt.size()), prompt) << run.screens[7];
  }
  // The second run types the same directory; with the file still there it would take the path from
  // it again.
  std::filesystem::remove(std::filesystem::path(typed.path()) / "pfad.txt");
  // The second x leaves the info screen in dump 7; 4 then lists the typed directory in dump 9.
  const ProgramRun run = runProgram({.keys = toMainMenu + "5" + typed.path() + "\n62xx4x"});
  ASSERT_EQ(run.screens.size(), 12u) << run.describe();
  EXPECT_TRUE(isInfoScreen(run.screens[7])) << run.screens[7];
  EXPECT_TRUE(isMainMenu(run.screens[8])) << run.screens[8];
  EXPECT_EQ(screenRows(run.screens[9])[2], "TYPED   .DAT") << run.screens[9];
}

}  // namespace
}  // namespace lumaret
