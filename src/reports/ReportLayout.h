#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/ScreenText.h"
#include "console/Console.h"
#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret {

// The layout shared by the test report on the screen and on paper: one table of
// the fourteen zone rows, the texts in which the two media differ, and the
// writers of the lines both print the same way. Texts here are code page 437,
// in the screen language; the paper's stay ASCII in every language.

// The mask of every value of the zone table: 8 characters, 4 positions before
// the point, 3 decimals.
inline constexpr std::string_view reportMask = "####.###";
// The mask of the zone numbers in the table's first row.
inline constexpr std::string_view zoneNumberMask = "  ##    ";

// The byte the printer is sent for "micro" (the screen shows microCode).
inline constexpr int paperMicroCode = 243;

// The closing line when the peak-to-valley error is too small to measure, on the
// screen (UTF-8 here, printed in code page 437) and on paper.
inline constexpr const char* screenFigureNotMeasurable =
    screenTextLater("Maximale Wellenfrontstörung   = nicht messbar (< 0.001 nm)");
inline constexpr const char* paperFigureNotMeasurable =
    screenTextLater("Maximale Wellenfrontstoerung   = nicht messbar (< 0.001 nm)");

// What the screen and the paper report say differently.
struct ReportMedium {
  Channel channel;
  std::string micro;             // inside the unit brackets of Ro and the transverse row
  std::string remarkLabel;       // before `remark`
  std::string fileLabel;         // before `fileName`
  std::string apertureMask;      // D, left column of the first parameter line
  std::string focalLengthMask;   // f, left column of the second
  std::string figureMask;        // the closing line with 1 / F
  std::string figureUnit;        // after the figure
  std::string figureNotMeasurable;
};

const ReportMedium& screenMedium();
const ReportMedium& paperMedium();

// Where a table row starts on one medium: its label and the first column k
// (0: from the inner edge, 1: from zone 1) of the values after it.
struct RowForm {
  std::string label;
  int firstColumn;
};

// One row of the zone table. Its values run from the form's first column to
// zoneCount, each through `mask`.
struct ReportRow {
  RowForm screen;
  RowForm paper;
  std::string_view mask;
  double (*value)(const TestRecord& test, const Evaluation& evaluation, int k);
};

inline constexpr int reportRowCount = 14;
// The screen report's page break follows this row ("Queraberration").
inline constexpr int transverseRowIndex = 7;
// With more zones than this a table row is wider than 76 characters; the screen
// report then breaks the page after the transverse aberration row.
inline constexpr int zonesOnOneLine = 6;

const std::array<ReportRow, reportRowCount>& reportRows();

// The light source of the header: the stored "bewegt" or "fest" in the screen
// language, any other stored text as it is.
std::string lightSourceText(const std::string& stored);

// "** Lumaret ", the version and a blank and 61 "*", with a line end.
void writeTitleLine(Console& console, Channel channel);
// The date and time line, the remark line and the file line with `fileName`.
void writeHeader(Console& console, const ReportMedium& medium, const TestRecord& test, std::string_view fileName);
// The three lines of D, f, ROC (2 · f) with Ro, c1, f/D from column 30.
void writeParameterBlock(Console& console, const ReportMedium& medium, const TestRecord& test,
                         const Evaluation& evaluation);
// The label and the values of one row on one medium, without a line end.
void writeTableRow(Console& console, Channel channel, const RowForm& form, const ReportRow& row,
                   const TestRecord& test, const Evaluation& evaluation);
// "Maximale Wellenfrontstörung   = 1 /" and |F|, or the not-measurable text, with a line end.
void writeFigureLine(Console& console, const ReportMedium& medium, const Evaluation& evaluation);

// The value of `row` in column k as the table prints it: a zero of either sign
// as 0, so that it never shows as -0.000.
double tableValue(const ReportRow& row, const TestRecord& test, const Evaluation& evaluation, int k);
// The same value as text through the row's mask (8 characters, or more when it
// overflows the mask).
std::string tableValueText(const ReportRow& row, const TestRecord& test, const Evaluation& evaluation, int k);

// The printed report with every line whole, whatever the zone count: the same
// lines, texts and numbers as on paper, but no line is broken at column 80 and
// the closing separator always starts a line of its own. Code page 437 (with the
// paper's byte 243 for micro), each line ended by 13 10. `date` and `time` are
// the header's "mm-dd-yyyy" and "hh:mm:ss".
std::string wideReportText(const TestRecord& test, const Evaluation& evaluation, std::string_view fileName,
                           std::string_view date, std::string_view time);

}  // namespace lumaret
