// The two test reports on a headless Console, with records whose numbers are
// worked out by hand: binary fractions that the evaluation reproduces exactly.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ControlFlow.h"
#include "console/Cp437.h"
#include "report_support.h"
#include "reports/Reports.h"

namespace lumaret::testing {
namespace {

const std::string stars61(61, '*');
const std::string stars76(76, '*');

// Valid data with `c1` fixed (as after a c1 entry), so that evaluate keeps it.
void fillRecord(TestRecord& record, double aperture, double focalLength, const std::vector<double>& edges,
                const std::vector<double>& readings, double c1) {
  record.remark = "Spiegel 256/1024";
  record.fileName = "TEST1";
  record.lightSource = lightSourceFixed;
  record.aperture = aperture;
  record.focalLength = focalLength;
  record.radiusOfCurvature = 2 * focalLength;
  record.zoneCount = static_cast<int>(readings.size());
  for (std::size_t k = 0; k < edges.size(); ++k) record.zoneEdge[k] = edges[k];
  for (std::size_t k = 1; k < edges.size(); ++k) {
    record.zoneMeanRadius[k] = (edges[k - 1] + edges[k]) / 2;
    record.meanReading[k] = readings[k - 1];
  }
  record.c1 = c1;
  record.c1Balanced = true;
  record.dataValid = true;
}

// One zone from the centre to 128 mm of a 256 mm f/4 mirror (R = 2048), read
// 0.0625 mm behind the paraboloid plus c1 = 0.125: H = 64, s = 2, LA = 1/16,
// TA = 2^-10 mm (0.977 µm), u = -2^-20 rad, w[1] = -2^-13 mm (-122.070 nm); the
// parabola through both edge points leaves no error at all.
void fillOneZone(TestRecord& record) { fillRecord(record, 256, 1024, {0, 128}, {2.1875}, 0.125); }

TEST(PrintedReport, OneZoneByteForByte) {
  ReportRun run;
  fillOneZone(run.record());

  printTestReport(run.session());

  const std::string micro = "\xF3";
  const std::vector<std::string> lines = {
      "** Lumaret 7.42 " + stars61,
      reportDateLine,
      "Bemerkung   : Spiegel 256/1024",
      "File  :TEST1   Lichtquelle :fest",
      "Oeffnung    256 [mm]         Ro        2.73  [" + micro + "]",
      "f          1024 [mm]         c1        0.13 [mm]",
      "ROC       2048 [mm]          f/D       4.00 ",
      stars76,
      "Zone                       #   1    ",
      "Hx                      [mm] 128.000",
      "Hm                      [mm]  64.000",
      "Durchsch.Messung        [mm]   2.188",
      "Messung -c1             [mm]   2.063",
      "s=H^2/R                 [mm]   2.000",
      "Laengsaberration        [mm]   0.063",
      "Queraberration          [ " + micro + "]   0.977",
      "Queraber./ro                   0.357",
      "Winkel u [*10^7]              -9.537",
      "Ref.Par  [nm]          0.000-122.070",
      "We.front [nm]          0.000-122.070",
      "We.error [nm]          0.000   0.000",
      "We.error [Lambda]      0.000   0.000",
      stars76,
      "Maximale Wellenfrontstoerung   = nicht messbar (< 0.001 nm)",
      stars76,
  };
  std::string expected;
  for (const std::string& line : lines) expected += line + "\r\n";
  EXPECT_EQ(run.printerBytes(), expected);
  EXPECT_EQ(run.console().channelColumn(Channel::printer), 1);
}

TEST(ScreenReport, OneZoneDump) {
  ReportRun run("x");
  fillOneZone(run.record());

  showTestReport(run.session());

  const std::vector<std::string> expected = {
      "** Lumaret 7.42 " + stars61,
      reportDateLine,
      "Bemerkung  :Spiegel 256/1024",
      "File       :TEST1   Lichtquelle :fest",
      "Öffnung    256 [mm]          Ro        2.73  [µ]",
      "f         1024 [mm]          c1        0.13 [mm]",
      "ROC       2048 [mm]          f/D       4.00",
      stars76,
      "Zone               #   0       1",
      "Hx              [mm]   0.000 128.000",
      "Hm              [mm]          64.000",
      "Durchsch.Messung[mm]           2.188",
      "Messung -c1     [mm]           2.063",
      "s=H^2/R         [mm]           2.000",
      "Längsaberration [mm]           0.063",
      "Queraberration  [ µ]           0.977",
      "Queraber./ro                   0.357",
      "Winkel u [*10^7]              -9.537",
      "Ref.Par  [nm]          0.000-122.070",
      "We.front [nm]          0.000-122.070",
      "We.error [nm]          0.000   0.000",
      "We.error [Lambda]      0.000   0.000",
      stars76,
      "Maximale Wellenfrontstörung   = nicht messbar (< 0.001 nm)",
      stars76,
      "", "", "", "", "",
  };
  EXPECT_EQ(run.screenRows(1), expected);
  // Nothing goes to the printer.
  EXPECT_EQ(run.printerBytes(), "");
}

// The worked example of the reference parabola: edges 0, 20, 40 mm with slope
// angles 1e-6 and -2e-6 rad give w = 0, 20, -20 nm, the parabola through edges
// 0 and 2, errors 0, -25, 0 nm and the figure 22.4.
void fillWorkedExample(TestRecord& record) {
  // TA = -u·R/2 and LA = TA·2R/H for R = 2000, H = 10 and 30, read at c1 = 0.
  fillRecord(record, 200, 1000, {0, 20, 40}, {0.05 - 0.4, 0.45 + 0.8 / 3}, 0);
}

TEST(PrintedReport, WorkedExampleFigureAndErrorRows) {
  ReportRun run;
  fillWorkedExample(run.record());

  printTestReport(run.session());

  const std::vector<std::string> lines = splitLines(run.printerBytes(), "\r\n");
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[18], "Ref.Par  [nm]          0.000  -5.000 -20.000");
  EXPECT_EQ(lines[19], "We.front [nm]          0.000  20.000 -20.000");
  EXPECT_EQ(lines[20], "We.error [nm]          0.000 -25.000   0.000");
  EXPECT_EQ(lines[21], "We.error [Lambda]      0.000  -0.045   0.000");
  EXPECT_EQ(lines[23], "Maximale Wellenfrontstoerung   = 1 / 22.40 Wellenlaengen (560 nm)");
  EXPECT_EQ(lines[23].size(), 65u);
}

TEST(ScreenReport, WorkedExampleFigureLine) {
  ReportRun run("x");
  fillWorkedExample(run.record());

  showTestReport(run.session());

  EXPECT_EQ(run.screenRows(1)[23], "Maximale Wellenfrontstörung   = 1 / 22.40 Wellenlängen (560 nm)");
}

TEST(Reports, WithoutValidDataNothingIsReported) {
  ReportRun run("x");
  fillOneZone(run.record());
  run.record().dataValid = false;

  EXPECT_THROW(printTestReport(run.session()), NoDataRestart);
  EXPECT_EQ(run.printerBytes(), "");
  EXPECT_EQ(run.screenRows(1)[0], "Keine sinnvollen Daten - bitte Daten eingeben!");
}

TEST(ScreenReport, QAtTheKeyWaitEndsTheProgram) {
  ReportRun run("q");
  fillOneZone(run.record());
  EXPECT_THROW(showTestReport(run.session()), ProgramEnd);
}

}  // namespace
}  // namespace lumaret::testing
