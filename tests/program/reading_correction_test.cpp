// Key E of the evaluation menu: a mistyped single reading typed again gives
// the test that the right reading would have given from the start (the same
// .dat and .ein, byte for byte), and the test counts as unsaved; without
// single readings there is nothing to correct.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fstream>
#include <sstream>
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
          screen.find("  1   20.000  22.000  " + std::string(value)) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(table("91.000")) << run.screens.back();
  EXPECT_TRUE(table("19.000"));
}

// The table's rows of the first screen that shows it: zone, then one reading
// a set; empty when no screen shows it.
std::vector<std::string> tableRows(const ProgramRun& run) {
  for (const std::string& screen : run.screens) {
    const std::vector<std::string> rows = screenRows(screen);
    const auto header = std::find_if(rows.begin(), rows.end(),
                                     [](const std::string& row) { return row.starts_with("Zone ") && row.find("D1 M1") != std::string::npos; });
    if (header == rows.end()) continue;
    std::vector<std::string> table(header, rows.end());
    table.erase(std::find(table.begin(), table.end(), separator), table.end());
    return table;
  }
  return {};
}

// Every reading stands apart from the next, whatever its places before the
// point, and the sets fit the screen's 80 columns: four sets of a sample in
// mm/100 (readings from 278 to 646), and ten sets typed with three places,
// which are shown with two decimals to fit.
TEST(ReadingCorrection, everyReadingStandsApartAndTheSetsFitTheScreen) {
  const std::filesystem::path samples = std::filesystem::path(LUMARET_SOURCE_DIR) / "daten";
  // The sample's readings by zone and set, from its .ein.
  std::vector<std::vector<double>> sample(7, std::vector<double>(4));
  std::istringstream ein(readFileBytes(samples / "S200F6.ein"));
  for (std::string line; std::getline(ein, line);) {
    if (!line.starts_with("messwert ")) continue;
    std::istringstream item(line.substr(9));
    int diameter = 0, measurement = 0, zone = 0;
    double value = 0;
    item >> diameter >> measurement >> zone >> value;
    sample.at(static_cast<std::size_t>(zone - 1)).at(static_cast<std::size_t>((diameter - 1) * 2 + measurement - 1)) = value;
  }
  ProgramInput loaded;
  loaded.dataFiles = {{"S200F6.dat", readFileBytes(samples / "S200F6.dat")},
                      {"S200F6.ein", readFileBytes(samples / "S200F6.ein")}};
  loaded.keys = toMainMenu + "1S200F6\n6e0\n";

  // Ten sets on three zones, readings from 21 to 115.3 mm/100.
  std::vector<std::vector<double>> typed(3);
  std::vector<std::string> lines = {"Zehn", "j", "200", "1600", "3", "10", "40", "70", "100", "2", "2", "5"};
  for (int diameter = 0; diameter < 2; ++diameter) {
    for (int measurement = 1; measurement <= 5; ++measurement) {
      for (std::size_t zone = 0; zone < 3; ++zone) {
        const double value = std::vector<double>{20, 55, 110}[zone] + measurement + 0.3 * diameter;
        typed[zone].push_back(value);
        std::ostringstream text;
        text << value;
        lines.push_back(text.str());
      }
    }
  }
  ProgramInput entered;
  entered.keys = toMainMenu + "2" + answers(lines) + "6e0\n";

  const struct {
    const ProgramInput& input;
    const std::vector<std::vector<double>>& readings;
    double tolerance;  // half the last decimal shown
  } cases[] = {{loaded, sample, 0.0005}, {entered, typed, 0.005}};
  for (const auto& test : cases) {
    for (const char* language : {"de", "en"}) {
      ProgramInput input = test.input;
      input.args = {"--language", language};
      const ProgramRun run = runProgram(input);
      const std::vector<std::string> table = tableRows(run);
      ASSERT_EQ(table.size(), test.readings.size() + 1) << language << "\n" << run.describe();
      const std::size_t sets = test.readings[0].size();
      std::istringstream header(table[0]);
      EXPECT_EQ(std::distance(std::istream_iterator<std::string>(header), std::istream_iterator<std::string>()),
                static_cast<std::ptrdiff_t>(1 + 2 * sets)) << table[0];
      for (std::size_t zone = 0; zone < test.readings.size(); ++zone) {
        const std::string& row = table[zone + 1];
        EXPECT_LE(row.size(), 80u) << row;
        std::istringstream numbers(row);
        int zoneNumber = 0;
        numbers >> zoneNumber;
        EXPECT_EQ(zoneNumber, static_cast<int>(zone + 1)) << row;
        std::vector<double> shown;
        for (double value = 0; numbers >> value;) shown.push_back(value);
        ASSERT_EQ(shown.size(), sets) << language << ": " << row;
        for (std::size_t set = 0; set < sets; ++set) EXPECT_NEAR(shown[set], test.readings[zone][set], test.tolerance) << row;
      }
    }
  }
  // The sample's first zone, as the German screen shows it.
  ProgramInput german = loaded;
  EXPECT_EQ(tableRows(runProgram(german)).at(1), "  1  278.000 278.000 279.000 277.000");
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
