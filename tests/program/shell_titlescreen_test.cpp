// The title screen: the box, its lines, their colours, and Q ending the program there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

TEST(TitleScreen, ShowsTheBoxAndTheTitleLines) {
  const ProgramRun run = runProgram({.keys = "Q"});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  ASSERT_GE(run.screens.size(), 1u);

  const std::string full = "    " + std::string(71, '*');
  const auto inner = [](const std::string& text) {
    return "    ***    " + text + std::string(65 - 4 - text.size(), ' ') + "***";
  };
  const std::string empty = "    ***" + std::string(65, ' ') + "***";
  std::vector<std::string> expected = {
      "", "", "", full, full, empty,
      inner("Lumaret 7.42"),
      inner("Programm zur Auswertung von Daten aus"),
      inner("der Schattenprobe nach Foucault"),
      "    ***    Lumaret - freie Software zur Spiegelprüfung                  ***",
      empty, empty, empty, full, full,
  };
  expected.resize(30);
  EXPECT_EQ(screenRows(run.screens[0]), expected);

  // Box in slot 4 (green), title and maker's line in slot 5 (brown), the two
  // middle lines in slot 1 (light blue).
  EXPECT_EQ(glyphColour(run, 0, 4, 5), 2);
  EXPECT_EQ(glyphColour(run, 0, 9, 75), 2);
  EXPECT_EQ(glyphColour(run, 0, 7, 12), 6);
  EXPECT_EQ(glyphColour(run, 0, 8, 12), 9);
  EXPECT_EQ(glyphColour(run, 0, 9, 12), 9);
  EXPECT_EQ(glyphColour(run, 0, 10, 12), 6);
}

TEST(TitleScreen, QInEitherCaseEndsWithoutConfirmation) {
  for (const char* key : {"Q", "q"}) {
    const ProgramRun run = runProgram({.keys = key});
    EXPECT_EQ(run.exitStatus, 0) << key << ": " << run.describe();
    // The title screen's key wait and the dump at the end, nothing between.
    EXPECT_EQ(run.screens.size(), 2u) << key;
  }
}

TEST(TitleScreen, AnyOtherKeyLeadsToTheDirectoryPrompt) {
  const ProgramRun run = runProgram({.keys = "{F2}"});
  EXPECT_EQ(run.exitStatus, 3) << run.describe();
  ASSERT_EQ(run.screens.size(), 3u);
  const std::vector<std::string> prompt = startPromptRows(run.dataDirectory.string());
  EXPECT_EQ(rowsFrom(run.screens[1], 1, prompt.size()), prompt);
}

}  // namespace
}  // namespace lumaret
