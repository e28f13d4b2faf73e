// Readings typed in and not saved: Q, a load, a new entry and the menus'
// quit confirmation ask before they drop them; after a save or a load nothing
// asks.

#include <gtest/gtest.h>

#include <string>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

// SAMPLE (two zones) loaded, the evaluation menu, new readings of 1 mm and
// 2 mm: the test then holds unsaved input and the evaluation menu is shown.
const std::string measured = toMainMenu + "1SAMPLE\n" + "6" + "2" + "1\n1\n1\n" + "1\n2\n";
const std::string question = "Daten nicht gespeichert - trotzdem beenden? j/n";

ProgramRun runOnSample(const std::string& keys) {
  return runProgram({.keys = keys, .dataFiles = {{"SAMPLE.DAT", fixture("shell_sample.dat")}}});
}

// The index of the first screen that holds `text`, or the number of screens.
std::size_t firstScreenWith(const ProgramRun& run, const std::string& text) {
  std::size_t index = 0;
  while (index < run.screens.size() && run.screens[index].find(text) == std::string::npos) ++index;
  return index;
}

bool anyScreenHolds(const ProgramRun& run, const std::string& text) {
  return firstScreenWith(run, text) < run.screens.size();
}

TEST(UnsavedInput, TheQuitConfirmationNamesItInItsOneQuestion) {
  const ProgramRun ended = runOnSample(measured + "qj");
  EXPECT_EQ(ended.exitStatus, 0) << ended.describe();
  ASSERT_GE(ended.screens.size(), 2u);
  const std::vector<std::string> rows = screenRows(ended.screens[ended.screens.size() - 2]);
  EXPECT_EQ(rows.at(14), "Daten nicht gespeichert - wirklich beenden ? j/n") << ended.screens.back();

  // Any other answer: the info screen, then the main menu, as without unsaved input.
  const ProgramRun kept = runOnSample(measured + "qn" + "x");
  EXPECT_EQ(kept.exitStatus, 3) << kept.describe();
  ASSERT_GE(kept.screens.size(), 3u);
  EXPECT_TRUE(isInfoScreen(kept.screens[kept.screens.size() - 3]));
  EXPECT_TRUE(isMainMenu(kept.screens[kept.screens.size() - 2]));
}

TEST(UnsavedInput, QAtAKeyWaitAsksAndAnyOtherAnswerReturnsToTheScreen) {
  // The report's key wait: Q asks on the cursor's row; n puts the report back.
  const ProgramRun kept = runOnSample(measured + "1" + "q" + "n" + "x");
  EXPECT_EQ(kept.exitStatus, 3) << kept.describe();
  const std::size_t asking = firstScreenWith(kept, question);
  ASSERT_GE(asking, 1u);
  ASSERT_LT(asking + 2, kept.screens.size());
  const std::string& report = kept.screens[asking - 1];
  EXPECT_NE(report.find("Testbericht"), std::string::npos) << report;
  // The question stands on the row the key wait's cursor is on.
  EXPECT_EQ(screenRows(kept.screens[asking]).at(25), question) << kept.screens[asking];
  EXPECT_EQ(kept.screens[asking + 1], report) << "the report as it was";
  EXPECT_TRUE(isEvaluationMenu(kept.screens[asking + 2])) << kept.screens[asking + 2];

  const ProgramRun ended = runOnSample(measured + "1" + "Q" + "j");
  EXPECT_EQ(ended.exitStatus, 0) << ended.describe();
}

TEST(UnsavedInput, ALoadAndANewEntryAskFirst) {
  struct Case {
    std::string keys;  // from the evaluation menu after new readings
    std::string question;
  };
  const Case cases[] = {
      {"8" "1", "Daten nicht gespeichert - trotzdem Daten einlesen? j/n"},
      {"8" "2", "Daten nicht gespeichert - trotzdem neue Daten eingeben? j/n"},
      {"2", "Daten nicht gespeichert - trotzdem neue Messwerte eingeben? j/n"},
  };
  for (const Case& test : cases) {
    // n: back in the menu, the unsaved test still in force (Q asks again).
    const ProgramRun kept = runOnSample(measured + test.keys + "n" + "q");
    const std::size_t asking = firstScreenWith(kept, test.question);
    ASSERT_LT(asking + 1, kept.screens.size()) << test.keys << kept.describe();
    // n: the menu again, not the action.
    EXPECT_TRUE(isMainMenu(kept.screens[asking + 1]) || isEvaluationMenu(kept.screens[asking + 1]))
        << test.keys << "\n" << kept.screens[asking + 1];
    EXPECT_TRUE(anyScreenHolds(kept, "Daten nicht gespeichert - wirklich beenden")) << test.keys;
  }
  // j: the load goes on as without unsaved input.
  const ProgramRun loaded = runOnSample(measured + "8" + "1" + "j" + "SAMPLE\n" + "qj");
  EXPECT_EQ(loaded.exitStatus, 0) << loaded.describe();
  const std::size_t asking = firstScreenWith(loaded, "trotzdem Daten einlesen");
  ASSERT_LT(asking + 1, loaded.screens.size());
  EXPECT_NE(loaded.screens[asking + 1].find("Filename ohne"), std::string::npos) << loaded.screens[asking + 1];
  EXPECT_TRUE(anyScreenHolds(loaded, "wirklich beenden ? j/n"));
  EXPECT_FALSE(anyScreenHolds(loaded, "Daten nicht gespeichert - wirklich")) << "nothing unsaved after the load";
}

TEST(UnsavedInput, AfterASaveQEndsAtOnce) {
  const ProgramRun run = runOnSample(measured + "8" + "3NEU\n" + "6" + "1" + "q");
  EXPECT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_FALSE(anyScreenHolds(run, "Daten nicht gespeichert"));
  EXPECT_NE(run.screens.back().find("Testbericht"), std::string::npos);
}

}  // namespace
}  // namespace lumaret
