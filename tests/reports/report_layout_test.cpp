// The two test reports on a headless Console, with records whose numbers are
// worked out by hand: binary fractions that the evaluation reproduces exactly.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "console/SystemCalls.h"
#include "support/report_support.h"
#include "reports/PrintedReport.h"
#include "reports/ScreenReport.h"
#include "support/RecordBuilder.h"

namespace lumaret::testing {
namespace {

// Valid data with `c1` kept (as after a c1 entry), loaded as TEST1.
void fillRecord(ReportRun& run, double aperture, double focalLength, const std::vector<double>& edges,
                const std::vector<double>& readings, double c1) {
  TestRecord& record = run.record();
  record.remark = "Spiegel 256/1024";
  run.session().fileName = "TEST1";
  record.lightSource = lightSourceFixed;
  fillValidTest(record, aperture, focalLength, edges, readings);
  record.c1 = C1Choice::keep(c1);
}

// The one-zone test of the fixture report_1zone.dat with c1 = 0.125 fixed.
void fillOneZone(ReportRun& run) { fillRecord(run, 256, 1024, {0, 128}, {2.1875}, 0.125); }

TEST(PrintedReport, OneZoneByteForByte) {
  ReportRun run;
  fillOneZone(run);

  printTestReport(run.session());

  EXPECT_EQ(run.printerBytes(), oneZonePrintout(reportDateLine, "Spiegel 256/1024", "TEST1"));
  EXPECT_EQ(run.console().channelColumn(Channel::printer), 1);
  // Nothing is written on the screen.
  EXPECT_EQ(run.console().cursorRow(), 1);
  EXPECT_EQ(run.console().cursorColumn(), 1);
}

TEST(PrintedReport, RocIsTwiceTheFocalLength) {
  ReportRun run;
  fillOneZone(run);
  run.record().radiusOfCurvature = 3000;  // as a loaded file may bring it

  printTestReport(run.session());

  EXPECT_EQ(splitLines(run.printerBytes(), "\r\n").at(6), "ROC       2048 [mm]          f/D       4.00 ");
}

TEST(ScreenReport, OneZoneDump) {
  ReportRun run("x");
  fillOneZone(run);

  showTestReport(run.session());

  EXPECT_EQ(run.screenRows(1), oneZoneScreen(reportDateLine, "Spiegel 256/1024", "TEST1"));
  // Nothing goes to the printer.
  EXPECT_EQ(run.printerBytes(), "");
}

// The worked example of the reference parabola: edges 0, 20, 40 mm with slope
// angles 1e-6 and -2e-6 rad give w = 0, 20, -20 nm, the parabola through edges
// 0 and 2, errors 0, -25, 0 nm and the figure 22.4.
void fillWorkedExample(ReportRun& run) {
  // TA = -u·R/2 and LA = TA·2R/H for R = 2000, H = 10 and 30, read at c1 = 0.
  fillRecord(run, 200, 1000, {0, 20, 40}, {0.05 - 0.4, 0.45 + 0.8 / 3}, 0);
}

TEST(PrintedReport, WorkedExampleFigureAndErrorRows) {
  ReportRun run;
  fillWorkedExample(run);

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
  fillWorkedExample(run);

  showTestReport(run.session());

  EXPECT_EQ(run.screenRows(1)[23], "Maximale Wellenfrontstörung   = 1 / 22.40 Wellenlängen (560 nm)");
}

TEST(Reports, WithoutValidDataNothingIsReported) {
  ReportRun run("x");
  fillOneZone(run);
  run.record().dataValid = false;

  EXPECT_THROW(printTestReport(run.session()), NoDataRestart);
  EXPECT_EQ(run.printerBytes(), "");
  EXPECT_EQ(run.screenRows(1)[0], "Keine sinnvollen Daten - bitte Daten eingeben!");
}

TEST(ScreenReport, QAtTheKeyWaitEndsTheProgram) {
  ReportRun run("q");
  fillOneZone(run);
  EXPECT_THROW(showTestReport(run.session()), ProgramEnd);
}

// The real system, except that the one write that begins with `text` finds the disk full.
class DiskFullAt : public PosixSystemCalls {
 public:
  explicit DiskFullAt(std::string text) : text_(std::move(text)) {}
  int writeFile(int fd, const char* data, std::size_t size, std::size_t& written) override {
    if (!failed_ && std::string_view(data, size).starts_with(text_)) {
      failed_ = true;
      return ENOSPC;
    }
    return PosixSystemCalls::writeFile(fd, data, size, written);
  }

 private:
  std::string text_;
  bool failed_ = false;
};

TEST(PrintedReport, APrinterThatStopsKeepsTheLinesSent) {
  ReportRun run("", std::make_unique<DiskFullAt>("Oeffnung"));
  fillOneZone(run);

  int error = 0;
  try {
    printTestReport(run.session());
  } catch (const ConsoleError& raised) {
    error = raised.number();
  }
  EXPECT_EQ(error, 57);
  const std::string whole = oneZonePrintout(reportDateLine, "Spiegel 256/1024", "TEST1");
  const std::string header = whole.substr(0, whole.find("Oeffnung"));
  EXPECT_EQ(run.printerBytes(), header);

  // The next printout opens the printer anew and lands below what was sent.
  printTestReport(run.session());
  EXPECT_EQ(run.printerBytes(), header + whole);
}

TEST(PrintedReport, AfterAPrinterThatStoppedMidLineTheNextStartsOnANewLine) {
  ReportRun run("", std::make_unique<DiskFullAt>("Ro "));
  fillOneZone(run);

  EXPECT_THROW(printTestReport(run.session()), ConsoleError);
  const std::string whole = oneZonePrintout(reportDateLine, "Spiegel 256/1024", "TEST1");
  const std::string sent = whole.substr(0, whole.find("Ro "));
  ASSERT_EQ(run.printerBytes(), sent);

  printTestReport(run.session());
  EXPECT_EQ(run.printerBytes(), sent + "\r\n" + whole);
}

}  // namespace
}  // namespace lumaret::testing
