// The c1 entry: in-process on a headless console for the record and the
// prompt, and once through the real program's evaluation menu for the report.

#include "shell/C1Entry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ControlFlow.h"
#include "evaluation/Evaluation.h"
#include "support/report_support.h"
#include "reports/ScreenReport.h"
#include "support/ProgramRun.h"
#include "support/RecordBuilder.h"

namespace lumaret::testing {
namespace {

// A 200 mm f/5 mirror in six zones, slightly overcorrected, as data entry
// leaves it: c1 still to be balanced.
void fillSixZones(TestRecord& record) {
  fillValidTest(record, 200, 1000, {10, 25, 45, 60, 75, 88, 100});
  record.lightSource = "fest";
  for (int k = 1; k <= 6; ++k) {
    const double h = record.zoneMeanRadius[k];
    record.meanReading[k] = 1.1 * h * h / 2000 + 3.25;
  }
}

// The same, evaluated as data entry evaluates it: c1 balanced, then kept.
void loadSixZones(ReportRun& run) {
  fillSixZones(run.record());
  evaluateTest(run.session());
}

TEST(C1Entry, ZeroOrAnEmptyLineRemovesTheOffset) {
  for (const char* typed : {"0\r", "\r"}) {
    SCOPED_TRACE(typed);
    ReportRun run(typed);
    loadSixZones(run);
    ASSERT_GT(run.evaluation().c1, 1);

    enterC1(run.session());
    const TestRecord& record = run.record();
    const Evaluation& evaluation = run.evaluation();
    EXPECT_EQ(record.c1.value, 0);
    EXPECT_EQ(record.c1.mode, C1Mode::keep);
    EXPECT_EQ(evaluation.c1, 0);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(evaluation.longitudinalAberration[k], record.meanReading[k] - evaluation.idealReading[k]);
      EXPECT_EQ(evaluation.readingMinusC1[k], record.meanReading[k]);
    }
    // The prompt on a cleared screen, "? " right after the label.
    std::vector<std::string> expected(30);
    expected[0] = "C1 eingeben?";
    EXPECT_EQ(run.screenRows(1), expected);
  }
}

TEST(C1Entry, TheBalancedValueGivesTheSameReport) {
  TestRecord sixZones;
  fillSixZones(sixZones);
  const Evaluation balanced = evaluate(sixZones);
  ASSERT_EQ(balanced.balancing, BalancingEnd::converged);
  // Seventeen significant digits give the double back exactly.
  char typed[32];
  std::snprintf(typed, sizeof typed, "%.17g", balanced.c1);
  ReportRun run(" " + std::string(typed) + "\r ");
  loadSixZones(run);

  showTestReport(run.session());
  enterC1(run.session());
  EXPECT_EQ(run.evaluation().c1, balanced.c1);
  EXPECT_EQ(run.evaluation().transverseAberration, balanced.transverseAberration);
  EXPECT_EQ(run.evaluation().wavefrontError, balanced.wavefrontError);
  showTestReport(run.session());
  EXPECT_EQ(run.screenRows(3), run.screenRows(1));
}

// Also where no evaluation has yet kept a c1 (a load whose evaluation failed
// leaves the test so): the typed value is kept, not taken as the start of a
// balancing.
TEST(C1Entry, EnteredValueStaysThroughLaterEvaluations) {
  for (const bool evaluatedBefore : {true, false}) {
    SCOPED_TRACE(evaluatedBefore);
    ReportRun run("-0.5\r");
    if (evaluatedBefore) {
      loadSixZones(run);
    } else {
      fillSixZones(run.record());
    }
    enterC1(run.session());
    evaluateTest(run.session());
    evaluateTest(run.session());
    const TestRecord& record = run.record();
    const Evaluation& evaluation = run.evaluation();
    EXPECT_EQ(evaluation.c1, -0.5);
    EXPECT_EQ(evaluation.balancing, BalancingEnd::kept);
    for (int k = 1; k <= 6; ++k) {
      EXPECT_EQ(evaluation.longitudinalAberration[k], record.meanReading[k] - evaluation.idealReading[k] + 0.5);
    }
  }
}

TEST(C1Entry, NoDataShowsTheGuardAndAsksNothing) {
  ReportRun run("x");
  loadSixZones(run);
  run.record().dataValid = false;
  const double c1 = run.record().c1.value;
  EXPECT_THROW(enterC1(run.session()), NoDataRestart);
  EXPECT_EQ(run.record().c1.value, c1);
  const std::vector<std::string> rows = run.screenRows(1);
  EXPECT_EQ(rows[0], "Keine sinnvollen Daten - bitte Daten eingeben!");
  for (const std::string& row : rows) EXPECT_EQ(row.find("C1 eingeben"), std::string::npos);
}

// The values of a zone row of the screen report: eight columns per zone after
// a label of twenty, zone 0 first.
std::vector<double> rowValues(const std::string& row, int zones) {
  std::vector<double> values;
  for (int k = 1; k <= zones; ++k) values.push_back(std::atof(row.substr(20 + 8 * k, 8).c_str()));
  return values;
}

const std::string* rowStarting(const std::vector<std::string>& rows, const std::string& label) {
  for (const std::string& row : rows) {
    if (row.starts_with(label)) return &row;
  }
  return nullptr;
}

TEST(C1EntryProgram, ZeroFromTheEvaluationMenuShowsInTheReport) {
  ProgramInput input;
  input.keys = " \n1report_6zones\n6" "70\n" "1 " "qj";
  input.dataFiles["report_6zones.dat"] =
      readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/tests/data/report_6zones.dat");
  const ProgramRun run = runProgram(input);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();

  bool prompted = false;
  std::vector<std::string> rows;
  for (const std::string& screen : run.screens) {
    if (screen.starts_with("C1 eingeben")) {
      prompted = true;
      EXPECT_EQ(screen.substr(0, screen.find('\n')), "C1 eingeben?");
    }
    if (screen.starts_with("** Lumaret 7.42 ")) rows = splitLines(screen, "\n");
  }
  EXPECT_TRUE(prompted);
  ASSERT_FALSE(rows.empty()) << "no report shown";
  ASSERT_GT(rows.size(), 6u);
  EXPECT_NE(rows[5].find("c1        0.00 [mm]"), std::string::npos) << rows[5];

  const std::string* reading = rowStarting(rows, "Durchsch.Messung[mm]");
  const std::string* ideal = rowStarting(rows, "s=H^2/R         [mm]");
  const std::string* longitudinal = rowStarting(rows, "Längsaberration [mm]");
  ASSERT_TRUE(reading && ideal && longitudinal);
  // "Längsaberration" holds one two-byte character: its values sit one byte on.
  const std::vector<double> m = rowValues(*reading, 6);
  const std::vector<double> s = rowValues(*ideal, 6);
  const std::vector<double> la = rowValues(longitudinal->substr(1), 6);
  for (int k = 0; k < 6; ++k) {
    EXPECT_GT(m[k], 0.1);
    EXPECT_NEAR(la[k], m[k] - s[k], 0.0011) << "zone " << k + 1;
  }
}

}  // namespace
}  // namespace lumaret::testing
