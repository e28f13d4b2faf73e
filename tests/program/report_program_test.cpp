// The test reports through the whole program: a test loaded from the data
// directory, the evaluation menu, and the report on the screen ("1") or the
// printer ("9"), checked in the screen dumps and the printer's bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "support/report_support.h"
#include "support/ProgramRun.h"

namespace lumaret::testing {
namespace {

const std::string stars76(76, '*');
// The date line for the harness's default clock.
const std::string dateLine = "Testbericht   vom 12-24-2026  18:30:00";

std::string fixture(const std::string& name) {
  return readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/tests/data/" + name + ".dat");
}

// Loads test `name` through the main menu ("1", the name, Enter), opens the
// evaluation menu and types `evaluationKeys` there; then Q and J end the run.
ProgramRun runReport(const std::string& name, const std::string& evaluationKeys,
                     std::vector<std::string> args = {}) {
  ProgramInput input;
  input.keys = " \n1" + name + "\n6" + evaluationKeys + "qj";
  input.dataFiles[name + ".dat"] = fixture(name);
  input.args = std::move(args);
  return runProgram(input);
}

// Characters of a UTF-8 text (the dumps are UTF-8).
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

// The index of the first dump that shows the report's title line, or -1.
int reportDump(const ProgramRun& run) {
  for (std::size_t i = 0; i < run.screens.size(); ++i) {
    if (run.screens[i].starts_with("** Lumaret 7.42 ")) return static_cast<int>(i);
  }
  return -1;
}

// The lengths a table row of n zones takes on the printer: 28 + 8n characters
// in lines of 80.
std::vector<std::size_t> rowLineLengths(int zones) {
  std::vector<std::size_t> lengths;
  for (std::size_t left = 28 + 8 * static_cast<std::size_t>(zones); left > 0; left -= std::min<std::size_t>(left, 80)) {
    lengths.push_back(std::min<std::size_t>(left, 80));
  }
  return lengths;
}

// The zone row as it runs before the 80-column rule: the label and "  ##    " per zone.
std::string paperZoneRow(int zones) {
  std::string row = "Zone                       #";
  for (int k = 1; k <= zones; ++k) row += (k < 10 ? "   " : "  ") + std::to_string(k) + "    ";
  return row;
}

// Checks the printout of a table of `zones` zones from line `firstRowLine` on
// (0-based): every row broken after 80 characters, the zone row intact when its
// lines are joined, and the separator behind or below the last row. Returns the
// index of the line after the closing separator of the table.
std::size_t checkPaperTable(const std::vector<std::string>& lines, std::size_t firstRowLine, int zones) {
  const std::vector<std::size_t> lengths = rowLineLengths(zones);
  std::size_t line = firstRowLine;
  std::string zoneRow;
  for (int row = 0; row < 14; ++row) {
    for (std::size_t part = 0; part < lengths.size(); ++part, ++line) {
      EXPECT_LT(line, lines.size());
      if (line >= lines.size()) return line;
      const bool lastPiece = row == 13 && part + 1 == lengths.size();
      // Behind the last row the separator stands on the same line when it fits.
      const std::string expectedTail = lastPiece && lengths[part] <= 4 ? stars76 : "";
      EXPECT_EQ(lines[line].size(), lengths[part] + expectedTail.size()) << "row " << row << " part " << part;
      if (!expectedTail.empty()) {
        EXPECT_TRUE(lines[line].ends_with(expectedTail));
      }
      if (row == 0) zoneRow += lines[line];
    }
  }
  EXPECT_EQ(zoneRow, paperZoneRow(zones));
  if (lengths.back() > 4) {
    EXPECT_EQ(lines[line], stars76);  // the separator on a line of its own
    ++line;
  } else {
    EXPECT_EQ(lines[line], "");  // the line end after the filled line makes an empty line
    ++line;
  }
  return line;
}

TEST(ReportProgram, OneZonePrintoutByteForByte) {
  // c1 fixed by hand at 0.125 ("7"), so that the values are exact.
  const ProgramRun run = runReport("report_1zone", "70.125\n9");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(run.printer, oneZonePrintout(dateLine, "Spiegel 256/1024", "REPORT_1ZONE"));
  // The printout shows nothing: the next dump after the c1 entry is the menu again.
  EXPECT_EQ(reportDump(run), -1);
}

TEST(ReportProgram, TwoPrintoutsFollowOneAnother) {
  const ProgramRun run = runReport("report_1zone", "70.125\n99");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::string one = oneZonePrintout(dateLine, "Spiegel 256/1024", "REPORT_1ZONE");
  EXPECT_EQ(run.printer, one + one);
}

TEST(ReportProgram, OneZoneScreenDump) {
  const ProgramRun run = runReport("report_1zone", "70.125\n1 ");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const int dump = reportDump(run);
  ASSERT_GE(dump, 0);
  EXPECT_EQ(screenRows(run.screens[dump]), oneZoneScreen(dateLine, "Spiegel 256/1024", "REPORT_1ZONE"));
  // The title and the separators in green (2), the report in brown (slot 5, 6).
  const std::vector<std::uint8_t> colours = run.screenColours(static_cast<std::size_t>(dump));
  const auto coloursOfRow = [&](int row) {
    std::set<int> found;
    for (int y = 16 * (row - 1); y < 16 * row; ++y) {
      for (int x = 0; x < 640; ++x) found.insert(colours[static_cast<std::size_t>(y * 640 + x)]);
    }
    found.erase(0);
    return found;
  };
  for (int row : {1, 8, 23, 25}) EXPECT_EQ(coloursOfRow(row), std::set<int>{2}) << "row " << row;
  for (int row : {2, 5, 9, 22, 24}) EXPECT_EQ(coloursOfRow(row), std::set<int>{6}) << "row " << row;
  // One key returns to the evaluation menu.
  EXPECT_NE(run.screens[dump + 1].find("Menü 2"), std::string::npos);
}

TEST(ReportProgram, SixZonesWithNegativeC1) {
  const ProgramRun run = runReport("report_6zones", "7-0.05\n9");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::vector<std::string> lines = splitLines(run.printer, "\r\n");
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[5], "f          1000 [mm]         c1       -0.05 [mm]");
  EXPECT_EQ(lines[4], "Oeffnung    200 [mm]         Ro        3.42  [\xF3]");
  EXPECT_EQ(lines[6], "ROC       2000 [mm]          f/D       5.00 ");
  const std::size_t next = checkPaperTable(lines, 8, 6);
  EXPECT_EQ(next, 23u);
  EXPECT_TRUE(lines[23].starts_with("Maximale Wellenfrontstoerung   = 1 /"));
  EXPECT_TRUE(lines[23].ends_with(" Wellenlaengen (560 nm)"));
  EXPECT_EQ(lines[23].size(), 65u);
  EXPECT_EQ(lines[24], stars76);

  // "Messung -c1" lies 0.05 above "Durchsch.Messung" in every column.
  const std::string& mean = lines[11];
  const std::string& minusC1 = lines[12];
  ASSERT_TRUE(mean.starts_with("Durchsch.Messung        [mm]"));
  ASSERT_TRUE(minusC1.starts_with("Messung -c1             [mm]"));
  for (int k = 1; k <= 6; ++k) {
    const double m = std::atof(mean.substr(28 + 8 * (k - 1), 8).c_str());
    const double shifted = std::atof(minusC1.substr(28 + 8 * (k - 1), 8).c_str());
    EXPECT_NEAR(shifted - m, 0.05, 0.0011) << "zone " << k;
  }
}

TEST(ReportProgram, SevenZonesSplitTheSeparatorLine) {
  const ProgramRun run = runReport("report_7zones", "9");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::vector<std::string> lines = splitLines(run.printer, "\r\n");
  ASSERT_EQ(lines.size(), 39u);
  // Zone 7's value is split: four characters at columns 77 to 80, four on the next line.
  EXPECT_TRUE(lines[8].ends_with("   7"));
  EXPECT_EQ(lines[9], "    ");
  // The separator fills the line behind the last row's four characters; the
  // line end after it then gives an empty line.
  EXPECT_EQ(checkPaperTable(lines, 8, 7), 37u);
  EXPECT_TRUE(lines[37].starts_with("Maximale Wellenfrontstoerung   = 1 /"));
  EXPECT_EQ(lines[38], stars76);
}

TEST(ReportProgram, TwelveZonesWithALongRemark) {
  const ProgramRun run = runReport("report_12zones", "9");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::vector<std::string> lines = splitLines(run.printer, "\r\n");
  ASSERT_EQ(lines.size(), 40u);
  // A remark of more than 66 characters does not fit behind its label.
  EXPECT_EQ(lines[2], "Bemerkung   : ");
  EXPECT_EQ(lines[3], "Parabolspiegel 200/1000, dritte Messung nach der Korrektur der Randzonen");
  EXPECT_EQ(lines[4], "File  :REPORT_12ZONES   Lichtquelle :bewegt");
  // Rows of 80 and 44 characters; the separator starts a new line.
  EXPECT_EQ(checkPaperTable(lines, 9, 12), 38u);
  // The outer edges 17.5, 25, … 100 of the fixture, run together across the break.
  EXPECT_EQ(lines[11] + lines[12],
            "Hx                      [mm]  17.500  25.000  32.500  40.000  47.500  55.000  62.500"
            "  70.000  77.500  85.000  92.500 100.000");
}

TEST(ReportProgram, SeventeenZonesTakeThreeLinesARow) {
  const ProgramRun run = runReport("report_17zones", "9");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::vector<std::string> lines = splitLines(run.printer, "\r\n");
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(checkPaperTable(lines, 8, 17), 51u);
  EXPECT_TRUE(lines[51].starts_with("Maximale Wellenfrontstoerung   = 1 /"));
  EXPECT_EQ(lines[52], stars76);
}

// ---- The screen report ---------------------------------------------------------

// The zone row of the screen as the dump shows it, run together: the label, "  ##    "
// for every edge 0 … n, trailing blanks cut.
std::string screenZoneRow(int zones) {
  std::string row = "Zone               #";
  for (int k = 0; k <= zones; ++k) row += (k < 10 ? "   " : "  ") + std::to_string(k) + "    ";
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Checks `count` table rows of n zones on the screen from dump row `first`
// (0-based): 28 + 8n characters in screen lines of 80, a value split at every
// line end. When `lastRow` is set the separator follows the last row, behind it
// when its 76 characters fit. Returns the dump row after the table's last line.
std::size_t checkScreenTable(const std::vector<std::string>& rows, std::size_t first, int count, int zones,
                             bool lastRow, bool startsWithZoneRow) {
  const std::vector<std::size_t> lengths = rowLineLengths(zones);
  std::size_t row = first;
  std::string zoneRow;
  for (int tableRow = 0; tableRow < count; ++tableRow) {
    for (std::size_t part = 0; part < lengths.size(); ++part, ++row) {
      const bool separatorBehind = lastRow && tableRow + 1 == count && part + 1 == lengths.size() &&
                                   lengths[part] <= 4;
      if (startsWithZoneRow && tableRow == 0) {
        zoneRow += rows[row];  // its last field ends in blanks, which the dump cuts
        continue;
      }
      EXPECT_EQ(characters(rows[row]), lengths[part] + (separatorBehind ? 76 : 0))
          << "dump row " << row + 1 << ": " << rows[row];
      if (separatorBehind) {
        EXPECT_TRUE(rows[row].ends_with(stars76));
      }
    }
  }
  if (startsWithZoneRow) {
    EXPECT_EQ(zoneRow, screenZoneRow(zones));
  }
  if (lastRow && lengths.back() > 4) {
    EXPECT_EQ(rows[row], stars76);
    ++row;
  }
  return row;
}

// The closing lines of the screen report from dump row `row` on, and nothing below.
void checkScreenClosing(const std::vector<std::string>& rows, std::size_t row) {
  ASSERT_LT(row + 1, rows.size());
  EXPECT_TRUE(rows[row].starts_with("Maximale Wellenfrontstörung   = 1 /")) << rows[row];
  EXPECT_TRUE(rows[row].ends_with(" Wellenlängen (560 nm)")) << rows[row];
  EXPECT_EQ(rows[row + 1], stars76);
  for (std::size_t below = row + 2; below < rows.size(); ++below) EXPECT_EQ(rows[below], "") << below;
}

TEST(ReportProgram, SixZonesOnOneScreen) {
  const ProgramRun run = runReport("report_6zones", "1 ");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const int dump = reportDump(run);
  ASSERT_GE(dump, 0);
  const std::vector<std::string> rows = screenRows(run.screens[dump]);
  EXPECT_EQ(rows[2], "Bemerkung  :Parabolspiegel 200/1000 sechs Zonen");
  EXPECT_EQ(rows[3], "File       :REPORT_6ZONES   Lichtquelle :bewegt");
  // Rows of 76 characters, no page break, the separator on a line of its own.
  checkScreenClosing(rows, checkScreenTable(rows, 8, 14, 6, true, true));
  EXPECT_NE(run.screens[dump + 1].find("Menü 2"), std::string::npos);
}

TEST(ReportProgram, SevenZonesBreakThePage) {
  const ProgramRun run = runReport("report_7zones", "1  ");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const int dump = reportDump(run);
  ASSERT_GE(dump, 0);
  ASSERT_LT(dump + 2, static_cast<int>(run.screens.size()));

  // First page: the header and the rows up to "Queraberration", two lines each.
  const std::vector<std::string> first = screenRows(run.screens[dump]);
  EXPECT_EQ(checkScreenTable(first, 8, 8, 7, false, true), 24u);
  EXPECT_TRUE(first[22].starts_with("Queraberration  [ µ]"));
  for (std::size_t row = 24; row < 30; ++row) EXPECT_EQ(first[row], "");

  // Second page: an empty line, the other six rows, the separator behind the
  // four characters of the last row.
  const std::vector<std::string> second = screenRows(run.screens[dump + 1]);
  EXPECT_EQ(second[0], "");
  EXPECT_TRUE(second[1].starts_with("Queraber./ro"));
  const std::size_t closing = checkScreenTable(second, 1, 6, 7, true, false);
  EXPECT_EQ(closing, 13u);
  checkScreenClosing(second, closing);
  EXPECT_NE(run.screens[dump + 2].find("Menü 2"), std::string::npos);
}

TEST(ReportProgram, SeventeenZonesScrollTheFirstPage) {
  const ProgramRun run = runReport("report_17zones", "1  ");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  // The first page needs 32 lines and the cursor a 33rd: its four top lines
  // scroll away, so the dump begins with the first parameter line.
  int dump = -1;
  for (std::size_t i = 0; i < run.screens.size(); ++i) {
    if (run.screens[i].starts_with("Öffnung")) dump = static_cast<int>(i);
  }
  ASSERT_GE(dump, 0);
  ASSERT_LT(dump + 2, static_cast<int>(run.screens.size()));
  const std::vector<std::string> first = screenRows(run.screens[dump]);
  EXPECT_EQ(first[0], "Öffnung    200 [mm]          Ro        3.42  [µ]");
  EXPECT_EQ(first[3], stars76);
  EXPECT_EQ(checkScreenTable(first, 4, 8, 17, false, true), 28u);
  EXPECT_EQ(first[28], "");
  EXPECT_EQ(first[29], "");

  const std::vector<std::string> second = screenRows(run.screens[dump + 1]);
  EXPECT_EQ(second[0], "");
  const std::size_t closing = checkScreenTable(second, 1, 6, 17, true, false);
  EXPECT_EQ(closing, 19u);
  checkScreenClosing(second, closing);
}

// ---- A printer that fails -------------------------------------------------------

// After the failed printout the error exit shows the info screen; a key leads to
// the main menu, from which the evaluation menu and the screen report still work.
// `printouts` times "9": the keys left after the failure only redraw the main menu.
void checkErrorExitAndGoOn(const std::string& name, const std::string& printerTarget, int printouts) {
  const std::string keys = std::string(static_cast<std::size_t>(printouts), '9') + " 61 ";
  const ProgramRun run = runReport(name, keys, {"--printer", printerTarget});
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  std::size_t info = 0;
  while (info < run.screens.size() && run.screens[info].find("Projektarchiv Lumaret") == std::string::npos) ++info;
  ASSERT_LT(info + 1, run.screens.size()) << "no info screen after the printout";
  ASSERT_GT(info, 0u);
  EXPECT_NE(run.screens[info - 1].find("Menü 2"), std::string::npos);
  EXPECT_NE(run.screens[info + 1].find("Menü 1"), std::string::npos);
  bool reportShown = false;
  for (std::size_t i = info + 1; i < run.screens.size(); ++i) {
    reportShown = reportShown || run.screens[i].starts_with("** Lumaret 7.42 ");
  }
  EXPECT_TRUE(reportShown) << "no screen report after the error exit";
}

TEST(ReportProgram, FullPrinterTakesTheErrorExit) { checkErrorExitAndGoOn("report_1zone", "/dev/full", 1); }

// The printout may fit into the pipe before the command has gone; its end waits
// for the command and sees it fail.
TEST(ReportProgram, PrinterCommandThatFailsTakesTheErrorExit) {
  checkErrorExitAndGoOn("report_6zones", "|false", 1);
}

}  // namespace
}  // namespace lumaret::testing
