// Key E of the evaluation menu: a mistyped single reading typed again gives
// the test that the right reading would have given from the start (the same
// .dat and .ein, byte for byte), and the test counts as unsaved; without
// single readings there is nothing to correct.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

std::string answers(const std::vector<std::string>& lines) {
  std::string keys;
  for (const std::string& line : lines) keys += line + "\n";
  return keys;
}

// A 3-zone test on 2 diameters with 2 measurements each, a moving light
// source and readings in mm/100 (so the unit and the doubling come along);
// `wrong` replaces reading 7 (diameter 2, measurement 1, zone 1).
std::vector<std::string> readings(const std::string& wrong) {
  return {"2", "2", "2", "20", "55", "110", "22", "57", "108", wrong, "54", "112", "21", "56", "111"};
}

std::string entry(const std::string& wrong) {
  std::vector<std::string> lines = {"Korrektur", "j", "200", "1600", "3", "10", "40", "70", "100"};
  for (const std::string& line : readings(wrong)) lines.push_back(line);
  return "2" + answers(lines);
}

// Typed again through E, or all readings typed again through (2) of Menü 2
// (after the question for the unsaved test), the test is the same: the same
// means, and c1 balanced afresh from where it stood.
TEST(ReadingCorrection, aReadingTypedAgainGivesTheTestOfAllReadingsTypedAgain) {
  ProgramInput again;
  again.keys = toMainMenu + entry("91") + "62j" + answers(readings("19")) + "83Test\n";
  const ProgramRun direct = runProgram(again);
  ASSERT_EQ(direct.exitStatus, 3) << direct.describe();

  ProgramInput corrected;
  // E, diameter 2, measurement 1, zone 1, the right value; 0 leaves the table.
  corrected.keys = toMainMenu + entry("91") + "6e" + answers({"2", "1", "1", "19", "0"}) + "83Test\n";
  const ProgramRun run = runProgram(corrected);
  ASSERT_EQ(run.exitStatus, 3) << run.describe();
  EXPECT_EQ(run.file(run.dataDirectory / "Test.dat"), direct.file(direct.dataDirectory / "Test.dat"));
  EXPECT_EQ(run.file(run.dataDirectory / "Test.ein"), direct.file(direct.dataDirectory / "Test.ein"));

  // The table before and after the correction, in the unit typed.
  const auto table = [&](const char* value) {
    for (const std::string& screen : run.screens) {
      if (screen.find("Einzelne Messwerte in mm/100") != std::string::npos &&
          screen.find("  1  20.000 22.000 " + std::string(value)) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(table("91.000")) << run.screens.back();
  EXPECT_TRUE(table("19.000"));
}

TEST(ReadingCorrection, theCorrectedTestIsUnsaved) {
  ProgramInput input;
  input.keys = toMainMenu + entry("19") + "3Test\n" + "6e" + answers({"1", "2", "3", "110", "0"}) + "q";
  const ProgramRun run = runProgram(input);
  ASSERT_EQ(run.exitStatus, 3) << run.describe();
  EXPECT_NE(run.screens.back().find("Daten nicht gespeichert"), std::string::npos) << run.screens.back();
}

TEST(ReadingCorrection, aTestWithoutSingleReadingsSaysSo) {
  ProgramInput input;
  input.dataFiles["OHNE.DAT"] =
      readFileBytes(std::filesystem::path(LUMARET_SOURCE_DIR) / "daten" / "S150F8.dat");
  input.keys = toMainMenu + "1OHNE\n6e";
  const ProgramRun run = runProgram(input);
  ASSERT_EQ(run.exitStatus, 3) << run.describe();
  EXPECT_NE(run.screens.back().find("Zu diesem Test gibt es keine einzelnen Messwerte."), std::string::npos)
      << run.screens.back();
}

}  // namespace
}  // namespace lumaret
