/*
 * Builds the lines of the test report from a test record and its evaluation, for the screen, for
 * the printer and as one text. The table comes from a list of rows, each pairing a label per
 * medium with a function that fetches the value of column k; the console writers and the text
 * builder use the same functions. Texts and rows are made on first use and kept per screen
 * language. Nothing is evaluated here, so the evaluation must match the record before a report is
 * written.
 */
#include "reports/ReportLayout.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "base/ScreenText.h"
#include "base/Units.h"
#include "base/Version.h"
#include "console/NumberFormat.h"
#include "procedures/SeparatorLine.h"
#include "procedures/Session.h"

namespace lumaret {

namespace {

// The slope angle's row shows radians × 10^7.
constexpr double slopeAngleScale = 1e7;

// The right-hand items of the parameter block start here.
constexpr int parameterColumn = 30;
// The masks of the parameter block that both media share.
constexpr const char* airyRadiusMask = screenTextLater("Ro       ##.## ");
// The masks for c1 and ROC carry their unit, the one for Ro does not: its micro sign differs
// between the media and is appended when the line is written.
constexpr const char* c1Mask = screenTextLater("c1       ##.## [mm]");
constexpr const char* radiusMask = screenTextLater("ROC      ##### [mm]");
constexpr const char* focalRatioMask = screenTextLater("f/D      ##.## ");
// The title line: "** ", the program's title, a blank and 61 "*".
constexpr int titleStars = 61;

// The value functions share one signature so that ReportRow can hold them as plain pointers.
// Column 0 is the inner edge, so functions of a per-zone value are meant for k from 1.
double zoneNumber(const TestRecord&, const Evaluation&, int k) { return k; }
double zoneEdge(const TestRecord& t, const Evaluation&, int k) { return t.zoneEdge[k]; }
double meanRadius(const TestRecord& t, const Evaluation&, int k) { return t.zoneMeanRadius[k]; }
double meanReading(const TestRecord& t, const Evaluation&, int k) { return t.meanReading[k]; }
// Takes c1 from the evaluation, because the c1 in the record may be just the start value for
// balancing.
double readingMinusC1(const TestRecord& t, const Evaluation& e, int k) { return t.meanReading[k] - e.c1; }
double idealReading(const TestRecord&, const Evaluation& e, int k) { return e.idealReading[k]; }
double longitudinal(const TestRecord&, const Evaluation& e, int k) { return e.longitudinalAberration[k]; }
// The evaluation holds this aberration in mm: 0.0123 mm becomes 12.3, which keeps its digits under
// a mask of three decimals.
double transverseMicrometres(const TestRecord&, const Evaluation& e, int k) {
  return e.transverseAberration[k] * micrometresPerMillimetre;
}
double transversePerRo(const TestRecord&, const Evaluation& e, int k) { return e.transverseAberrationPerRo[k]; }
// Scaled so that small angles stay readable: 0.00001 rad is shown as 100.000.
double slopeAngle(const TestRecord&, const Evaluation& e, int k) { return e.slopeAngle[k] * slopeAngleScale; }
double referenceNanometres(const TestRecord&, const Evaluation& e, int k) {
  return e.referenceParabola[k] * nanometresPerMillimetre;
}
double wavefrontNanometres(const TestRecord&, const Evaluation& e, int k) {
  return e.wavefront[k] * nanometresPerMillimetre;
}
double errorNanometres(const TestRecord&, const Evaluation& e, int k) {
  return e.wavefrontError[k] * nanometresPerMillimetre;
}
double errorWavelengths(const TestRecord&, const Evaluation& e, int k) {
  return e.wavefrontError[k] * nanometresPerMillimetre / testWavelengthNanometres;
}

// Made once for each screen language.
template <typename Value, typename Make>
const Value& inScreenLanguage(Make make) {
  // Each caller passes a lambda of its own type and so gets a map of its own: the screen and paper
  // media, both ReportMedium, cannot mix. Map entries do not move when another language is added,
  // so returned references stay valid, but they keep the language they were made in.
  static std::map<std::string, Value> made;
  auto found = made.find(screenLanguage());
  if (found == made.end()) found = made.emplace(screenLanguage(), make()).first;
  return found->second;
}

}  // namespace

const ReportMedium& screenMedium() {
  return inScreenLanguage<ReportMedium>([] {
    return ReportMedium{
        .channel = Channel::screen,
        .micro = Console::charText(microCode),
        .remarkLabel = screenText("Bemerkung  :"),
        .fileLabel = screenText("File       :"),
        .apertureMask = screenText("Öffnung  ##### [mm]"),
        .focalLengthMask = screenText("f        ##### [mm]"),
        .figureMask = screenText("Maximale Wellenfrontstörung   = 1 /###.##"),
        .figureUnit = screenText(" Wellenlängen (560 nm)"),
        .figureNotMeasurable = screenText(screenFigureNotMeasurable),
    };
  });
}

const ReportMedium& paperMedium() {
  return inScreenLanguage<ReportMedium>([] {
    return ReportMedium{
        .channel = Channel::printer,
        .micro = Console::charText(paperMicroCode),
        .remarkLabel = screenText("Bemerkung   : "),
        .fileLabel = screenText("File  :"),
        .apertureMask = screenText("Oeffnung  ##### [mm]"),
        .focalLengthMask = screenText("f         ##### [mm]"),
        .figureMask = screenText("Maximale Wellenfrontstoerung   = 1 /###.##"),
        .figureUnit = screenText(" Wellenlaengen (560 nm)"),
        .figureNotMeasurable = screenText(paperFigureNotMeasurable),
    };
  });
}

// Each row gives the screen form, the paper form, the mask and the value function. Labels are 20
// characters before column 0 and 28 before column 1, so zone k starts at character 21 + 8k in
// every row; a changed or translated label must keep its width. With 6 zones a row is 20 + 7 · 8 =
// 76 characters wide. The order matters too: the screen report breaks its page after index
// transverseRowIndex, the "Queraberration" row.
const std::array<ReportRow, reportRowCount>& reportRows() {
  // The screen shows the inner edge in the first two rows and the paper does not;
  // rows of one value per zone leave the 8 columns of edge 0 blank in their label.
  return inScreenLanguage<std::array<ReportRow, reportRowCount>>([] {
    // The micro sign has to stay one character, since the transverse labels count on it for their
    // 28: 18 + 1 + 9 on the screen, 26 + 1 + 1 on paper.
    const std::string& screenMicro = screenMedium().micro;
    const std::string& paperMicro = paperMedium().micro;
    return std::array<ReportRow, reportRowCount>{{
        {{screenText("Zone               #"), 0},
         {screenText("Zone                       #"), 1}, zoneNumberMask, zoneNumber},
        {{screenText("Hx              [mm]"), 0},
         {screenText("Hx                      [mm]"), 1}, reportMask, zoneEdge},
        {{screenText("Hm              [mm]        "), 1}, {screenText("Hm                      [mm]"), 1}, reportMask,
         meanRadius},
        {{screenText("Durchsch.Messung[mm]        "), 1}, {screenText("Durchsch.Messung        [mm]"), 1}, reportMask,
         meanReading},
        {{screenText("Messung -c1     [mm]        "), 1}, {screenText("Messung -c1             [mm]"), 1}, reportMask,
         readingMinusC1},
        {{screenText("s=H^2/R         [mm]        "), 1}, {screenText("s=H^2/R                 [mm]"), 1}, reportMask,
         idealReading},
        {{screenText("Längsaberration [mm]        "), 1}, {screenText("Laengsaberration        [mm]"), 1}, reportMask,
         longitudinal},
        {{screenText("Queraberration  [ ") + screenMicro + "]        ", 1},
         {screenText("Queraberration          [ ") + paperMicro + "]", 1}, reportMask, transverseMicrometres},
        {{screenText("Queraber./ro                "), 1}, {screenText("Queraber./ro                "), 1}, reportMask,
         transversePerRo},
        {{screenText("Winkel u [*10^7]            "), 1}, {screenText("Winkel u [*10^7]            "), 1}, reportMask,
         slopeAngle},
        {{screenText("Ref.Par  [nm]       "), 0},
         {screenText("Ref.Par  [nm]       "), 0}, reportMask, referenceNanometres},
        {{screenText("We.front [nm]       "), 0},
         {screenText("We.front [nm]       "), 0}, reportMask, wavefrontNanometres},
        {{screenText("We.error [nm]       "), 0}, {screenText("We.error [nm]       "), 0}, reportMask, errorNanometres},
        {{screenText("We.error [Lambda]   "), 0},
         {screenText("We.error [Lambda]   "), 0}, reportMask, errorWavelengths},
    }};
  });
}

// Compares with the fixed stored words, not with their translations, so a record is recognised
// whichever screen language is set.
std::string lightSourceText(const std::string& stored) {
  if (stored == lightSourceMoving) return screenText("bewegt");
  if (stored == lightSourceFixed) return screenText("fest");
  return stored;
}

void writeTitleLine(Console& console, Channel channel) {
  console.printText(channel, "** ");
  console.printText(channel, programTitle());
  console.printText(channel, " " + std::string(titleStars, '*'), LineEnd::yes);
}

void writeHeader(Console& console, const ReportMedium& medium, const TestRecord& record, std::string_view fileName) {
  const Channel channel = medium.channel;
  console.printText(channel, screenText("Testbericht   vom "));
  console.printText(channel, console.dateText());
  console.printText(channel, "  ");
  console.printText(channel, console.timeText(), LineEnd::yes);

  console.printText(channel, medium.remarkLabel);
  console.printText(channel, record.remark, LineEnd::yes);

  console.printText(channel, medium.fileLabel);
  console.printText(channel, fileName);
  console.printText(channel, screenText("   Lichtquelle :"));
  console.printText(channel, lightSourceText(record.lightSource), LineEnd::yes);
}

// D and f come from the record, Ro and c1 from the evaluation. wideReportText builds the same
// three lines without a console, so a change here has to be made there as well.
void writeParameterBlock(Console& console, const ReportMedium& medium, const TestRecord& record,
                         const Evaluation& evaluation) {
  const Channel channel = medium.channel;
  const double f = record.focalLength;
  const double d = record.aperture;

  console.printUsing(channel, medium.apertureMask, d);
  console.tabTo(channel, parameterColumn);
  console.printUsing(channel, screenText(airyRadiusMask), evaluation.airyRadius);
  // Ro is printed without conversion, so the evaluation must already hold it in micrometres,
  // unlike the transverse aberration.
  console.printText(channel, " [" + medium.micro + "]", LineEnd::yes);

  console.printUsing(channel, medium.focalLengthMask, f);
  console.tabTo(channel, parameterColumn);
  console.printUsing(channel, screenText(c1Mask), evaluation.c1, LineEnd::yes);

  // ROC is twice the focal length here, whatever radius a loaded file brought.
  console.printUsing(channel, screenText(radiusMask), 2 * f);
  console.tabTo(channel, parameterColumn);
  console.printUsing(channel, screenText(focalRatioMask), f / d, LineEnd::yes);
}

// The line is left open so that the caller decides what follows: a line end, the page break or,
// after the last row, the separator. `form` must be the one of `row` that belongs to the channel.
// With no zones, a form starting at column 1 prints its label alone.
void writeTableRow(Console& console, Channel channel, const RowForm& form, const ReportRow& row,
                   const TestRecord& record, const Evaluation& evaluation) {
  console.printText(channel, form.label);
  for (int k = form.firstColumn; k <= record.zoneCount; ++k) {
    console.printUsing(channel, row.mask, tableValue(row, record, evaluation, k));
  }
}

double tableValue(const ReportRow& row, const TestRecord& record, const Evaluation& evaluation, int k) {
  // A zero of either sign is shown as 0.000, never as -0.000.
  const double value = row.value(record, evaluation, k);
  // Negative zero compares equal to 0, so this one test catches both signs; NaN compares unequal
  // and passes through.
  return value == 0 ? 0.0 : value;
}

std::string tableValueText(const ReportRow& row, const TestRecord& record, const Evaluation& evaluation, int k) {
  return formatUsing(row.mask, tableValue(row, record, evaluation, k));
}

namespace {

// One line of the wide report: `left`, then from `parameterColumn` on `right`;
// a left part that reaches that column keeps one blank before the right part.
std::string twoColumns(const std::string& left, const std::string& right) {
  // Columns count from 1, so the right part starts after 29 characters. The paper's aperture text
  // has 20 when its number fits the mask and gets 9 blanks; a left part of 29 or more gets one
  // blank and pushes the right part along instead of being cut.
  const std::size_t start = parameterColumn - 1;
  const std::size_t blanks = left.size() < start ? start - left.size() : 1;
  return left + std::string(blanks, ' ') + right;
}

}  // namespace

// Works on strings alone, with date and time handed in, so it needs neither printer nor clock. It
// uses the paper's texts and row forms, and tableValueText gives each number the same mask and
// zero rule as the printed table.
std::string wideReportText(const TestRecord& record, const Evaluation& evaluation, std::string_view fileName,
                           std::string_view date, std::string_view time) {
  const ReportMedium& medium = paperMedium();
  const std::string separator(separatorText);
  const double f = record.focalLength;
  const double d = record.aperture;
  std::vector<std::string> lines;
  lines.push_back("** " + programTitle() + " " + std::string(titleStars, '*'));
  lines.push_back(screenText("Testbericht   vom ") + std::string(date) + "  " + std::string(time));
  lines.push_back(medium.remarkLabel + record.remark);
  lines.push_back(medium.fileLabel + std::string(fileName) + screenText("   Lichtquelle :") +
                  lightSourceText(record.lightSource));
  const std::string airyRadius = formatUsing(screenText(airyRadiusMask), evaluation.airyRadius);
  lines.push_back(twoColumns(formatUsing(medium.apertureMask, d), airyRadius + " [" + medium.micro + "]"));
  lines.push_back(twoColumns(formatUsing(medium.focalLengthMask, f), formatUsing(screenText(c1Mask), evaluation.c1)));
  lines.push_back(
      twoColumns(formatUsing(screenText(radiusMask), 2 * f), formatUsing(screenText(focalRatioMask), f / d)));
  lines.push_back(separator);
  for (const ReportRow& row : reportRows()) {
    std::string line = row.paper.label;
    for (int k = row.paper.firstColumn; k <= record.zoneCount; ++k) line += tableValueText(row, record, evaluation, k);
    lines.push_back(std::move(line));
  }
  lines.push_back(separator);
  // The same choice as in writeFigureLine: the figure is used only when the error is measurable,
  // otherwise the fixed text takes its place.
  if (evaluation.wavefrontErrorMeasurable) {
    lines.push_back(formatUsing(medium.figureMask, std::fabs(evaluation.wavefrontFigure)) + medium.figureUnit);
  } else {
    lines.push_back(medium.figureNotMeasurable);
  }
  lines.push_back(separator);
  std::string text;
  // The line end is added here for every line, the last included, so the entries of `lines` must
  // not bring their own.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void writeFigureLine(Console& console, const ReportMedium& medium, const Evaluation& evaluation) {
  if (!evaluation.wavefrontErrorMeasurable) {
    console.printText(medium.channel, medium.figureNotMeasurable, LineEnd::yes);
    return;
  }
  // The sign of the figure is dropped, as the line states a size: −12.5 is printed as 1 / 12.50.
  console.printUsing(medium.channel, medium.figureMask, std::fabs(evaluation.wavefrontFigure));
  console.printText(medium.channel, medium.figureUnit, LineEnd::yes);
}

}  // namespace lumaret
