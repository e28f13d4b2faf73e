/*
 * Builds the pages on shaping a mirror: one page for a single test's conic fit, and one closing
 * page that compares several tests. The work has two stages. The add functions and
 * mirrorHistoryPoint do the fitting and may leave a page or a value out, then the page objects
 * keep their own data and only lay it out in draw. Lengths stay in millimetres throughout and
 * become nanometres only where they are plotted or printed.
 */
#include "batch/ProtocolFiguring.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Units.h"
#include "batch/FiguringReport.h"
#include "batch/ProtocolText.h"
#include "batch/TestDate.h"
#include "documents/DocumentText.h"
#include "documents/PaperPlot.h"
#include "figuring/Figuring.h"
#include "graphs/ComparisonGraph.h"
#include "base/Messages.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

using namespace protocol;
constexpr TypeSizes type = protocolType;

constexpr double headingRise = 4;    // the heading's baseline below the body's top
constexpr double figuresTop = 12;    // the first line of figures below the body's top
constexpr double plotGap = 6;        // between the figures, the plot and the table
constexpr double plotHeight = 88;
constexpr double trendHeight = 62;
// The figuring table fills all five columns. The history table has numbers only in the first three
// and writes free text to the right of the third.
constexpr std::array<double, 5> tableColumns = {14, 38, 64, 90, 114};  // right edges from the left, mm

constexpr Colour removalColour{0.05, 0.25, 0.75};
constexpr Colour residualColour{0.85, 0.45, 0.0};
// The paper colours of the compared tests, in order.
constexpr std::array<Colour, maxComparedTests> testColours{{
    {0.05, 0.25, 0.75}, {0.85, 0.45, 0.0}, {0.1, 0.55, 0.1}, {0.75, 0.1, 0.1},
    {0.45, 0.2, 0.65}, {0.0, 0.55, 0.6}, {0.45, 0.45, 0.45}, {0.55, 0.35, 0.1},
}};

double nanometres(double mm) { return mm * nanometresPerMillimetre; }

// Gives an empty string without a range, so callers append it unconditionally. The unit follows
// the upper bound only and must bring its own leading space, as " %" does.
std::string rangeText(const std::optional<FiguringRange>& range, int decimals, const char* unit) {
  if (!range) return "";
  return " (5–95 %: " + fixedNumber(range->low, decimals) + " … " + fixedNumber(range->high, decimals) + unit + ")";
}

// Always returns five lines, since a missing range or an empty list of high zones changes a line's
// text but never drops it. The layout below the figures therefore starts at the same height for
// every test.
std::vector<std::string> figureLines(const Figuring& figuring) {
  std::string high;
  for (std::size_t k = 0; k < figuring.edges.size(); ++k) {
    if (!figuring.edges[k].high) continue;
    // The comma goes in only once something has been written, so two hits read like "2 (r = 40.0
    // mm), 3 (r = 55.0 mm)".
    high += (high.empty() ? "" : ", ") + std::to_string(Figuring::zoneOfEdge(static_cast<int>(k))) + " (r = " +
            fixedNumber(figuring.edges[k].radius, 1) + " mm)";
  }
  // The index is used unchecked: the figuring must have at least one edge and largestResidualEdge
  // must point at one of them.
  const FiguringEdge& largest = figuring.edges[static_cast<std::size_t>(figuring.largestResidualEdge)];
  return {
      substitute(documentText("Konische Konstante K = %s"), {fixedNumber(figuring.conicConstant, 4)}) +
          rangeText(figuring.conicConstantRange, 4, ""),
      substitute(documentText("Korrektur %s % von K = %s"),
                 {fixedNumber(figuring.correction, 1), shortestNumber(figuring.target)}) +
          rangeText(figuring.correctionRange, 1, " %"),
      documentText("Befund: ") + verdictText(figuring.verdict),
      documentText("Hohe Zonen: ") + (high.empty() ? documentText("keine") : high),
      substitute(documentText("Größter Rest gegen den Kegelschnitt: Zone %s, r = %s mm: %s nm"),
                 {std::to_string(Figuring::zoneOfEdge(figuring.largestResidualEdge)), fixedNumber(largest.radius, 1),
                  fixedNumber(nanometres(largest.residual), 1)}),
  };
}

PaperPlot removalPlot(const Figuring& figuring, double aperture) {
  PaperPlot plot;
  plot.title = documentText("Abtrag und Rest");
  plot.xLabel = documentText("Zonenradius r [mm]");
  plot.yLabel = "[nm]";
  // The axis ends at the rim: an aperture of 200 mm gives 100 mm.
  plot.xMax = aperture / 2;
  PlotCurve removal{{}, removalColour, PlotLine::solid, true, documentText("Abtrag bis zum tiefsten Punkt (nm Glas)")};
  PlotCurve residual{{}, residualColour, PlotLine::dashed, true, documentText("Rest gegen den besten Kegelschnitt")};
  for (const FiguringEdge& edge : figuring.edges) {
    removal.points.push_back({edge.radius, nanometres(edge.removal)});
    residual.points.push_back({edge.radius, nanometres(edge.residual)});
  }
  plot.curves = {removal, residual};
  plot.captions = {documentText("Fläche gegen das Referenzparaboloid des Berichts, an den Zonengrenzen")};
  return plot;
}

// Advances the caller's y, leaving it one line step below the last baseline, so that what follows
// can be placed from there.
void drawLines(PdfDocument& document, const std::vector<std::string>& lines, double left, double& y) {
  for (const std::string& line : lines) {
    document.text({left, y}, line, FontStyle::regular, type.text);
    y += type.lineStep;
  }
}

// A table of right-aligned columns at `tableColumns`, its first row bold.
void drawTable(PdfDocument& document, const std::vector<std::vector<std::string>>& rows, double left, double y) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Short rows leave the columns on the right blank, and cells past the fifth are not drawn
    // because they have no position.
    for (std::size_t c = 0; c < rows[r].size() && c < tableColumns.size(); ++c) {
      document.text({left + tableColumns[c], y}, rows[r][c], r == 0 ? FontStyle::bold : FontStyle::regular, type.text,
                    TextAlign::right);
    }
    y += type.lineStep;
  }
}

// Owns its heading and figuring by value, so drawing does not depend on the test they came from.
class FiguringPage : public ProtocolPage {
 public:
  FiguringPage(std::string heading, Figuring figuring, double aperture)
      : heading_(std::move(heading)), figuring_(std::move(figuring)), aperture_(aperture) {}

  void draw(PdfDocument& document, const PageBox& body) const override {
    document.text({body.left, body.top + headingRise}, heading_, FontStyle::bold, type.heading);
    double y = body.top + figuresTop;
    drawLines(document, figureLines(figuring_), body.left, y);
    // With five lines of figures the plot starts at 12 + 5 line steps + 6 mm below the body's top.
    const double plotTop = y + plotGap;
    drawPaperPlot(document, removalPlot(figuring_, aperture_), {body.left, plotTop, body.right, plotTop + plotHeight});
    std::vector<std::vector<std::string>> rows{{documentText("Grenze"), "r [mm]", documentText("Fläche [nm]"), documentText("Abtrag [nm]"),
                                                documentText("Rest [nm]")}};
    for (std::size_t k = 0; k < figuring_.edges.size(); ++k) {
      const FiguringEdge& edge = figuring_.edges[k];
      rows.push_back({std::to_string(k), fixedNumber(edge.radius, 1), fixedNumber(nanometres(edge.surface), 1),
                      fixedNumber(nanometres(edge.removal), 1), fixedNumber(nanometres(edge.residual), 1)});
    }
    // The extra line step is needed because drawTable takes the first row's baseline, and the
    // letters rise above it.
    drawTable(document, rows, body.left, plotTop + plotHeight + plotGap + type.lineStep);
  }

 private:
  std::string heading_;
  Figuring figuring_;
  double aperture_;
};

// The tests as the x axis of a trend: test 1, 2, … in date order.
PaperPlot trendPlot(const std::vector<MirrorHistoryPoint>& points, const char* title, const char* yLabel,
                    std::optional<double> MirrorHistoryPoint::*value, bool inverse) {
  PaperPlot plot;
  // The title arrives untranslated (callers mark it with documentTextLater) and is looked up here;
  // yLabel is used as it is.
  plot.title = documentText(title);
  plot.xLabel = documentText("Test (nach Datum)");
  plot.yLabel = yLabel;
  plot.xMax = static_cast<double>(points.size());
  PlotCurve curve{{}, removalColour, PlotLine::solid, true, ""};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::optional<double>& v = points[i].*value;
    // A test without a value is skipped but keeps its place on the axis: if the second of three
    // has none, points stand at x = 1 and 3. With inverse set, F = 4 is plotted as 0.25, and zero
    // is left out because it has no reciprocal.
    if (v && (!inverse || *v != 0)) curve.points.push_back({static_cast<double>(i + 1), inverse ? 1 / *v : *v});
  }
  plot.curves = {curve};
  return plot;
}

// Expects its points already sorted, since curve colours, trend positions and table numbers all
// follow their order.
class MirrorHistoryPage : public ProtocolPage {
 public:
  explicit MirrorHistoryPage(std::vector<MirrorHistoryPoint> points) : points_(std::move(points)) {}

  void draw(PdfDocument& document, const PageBox& body) const override {
    document.text({body.left, body.top + headingRise}, documentText("Verlauf des Spiegels"), FontStyle::bold, type.heading);
    PaperPlot comparison;
    comparison.title = documentText("Fläche gegen das Referenzparaboloid, hoch nach oben");
    comparison.xLabel = documentText("Zonenradius r [mm]");
    comparison.yLabel = "[nm]";
    // Each curve needs its own entry in testColours, so tests beyond maxComparedTests get no
    // curve; the trends and the table still include them.
    for (std::size_t i = 0; i < points_.size() && i < maxComparedTests; ++i) {
      const MirrorHistoryPoint& point = points_[i];
      // Grows the shared axis to the largest mirror radius among the compared tests.
      comparison.xMax = std::max(comparison.xMax, point.aperture / 2);
      PlotCurve curve{{}, testColours[i], PlotLine::solid, true, point.name + ", " + point.date};
      // Radius and surface are paired by index, so surface needs at least as many entries as
      // radius.
      for (std::size_t k = 0; k < point.radius.size(); ++k) {
        curve.points.push_back({point.radius[k], nanometres(point.surface[k])});
      }
      comparison.curves.push_back(std::move(curve));
    }
    // No lines of figures stand above this plot, so it moves up by one line step.
    double top = body.top + figuresTop - type.lineStep;
    drawPaperPlot(document, comparison, {body.left, top, body.right, top + plotHeight});
    top += plotHeight + plotGap;
    // Two equal plots share the width with one gap between them: 180 mm would give 87 mm each.
    const double half = (body.width() - plotGap) / 2;
    drawPaperPlot(document, trendPlot(points_, documentTextLater("Wellenfrontfehler"), "PV [λ]", &MirrorHistoryPoint::figure, true),
                  {body.left, top, body.left + half, top + trendHeight});
    drawPaperPlot(document, trendPlot(points_, documentTextLater("Konische Konstante"), "K", &MirrorHistoryPoint::conicConstant, false),
                  {body.left + half + plotGap, top, body.right, top + trendHeight});
    top += trendHeight + plotGap + type.lineStep;
    std::vector<std::vector<std::string>> rows{{"Test", "1/F", "K", "", ""}};
    for (std::size_t i = 0; i < points_.size(); ++i) {
      const MirrorHistoryPoint& point = points_[i];
      // The number matches the test's position on the trend axes; a dash marks a value the test
      // does not have.
      rows.push_back({std::to_string(i + 1), point.figure ? "1/" + fixedNumber(*point.figure, 2) : "–",
                      point.conicConstant ? fixedNumber(*point.conicConstant, 3) : "–", "", ""});
    }
    drawTable(document, rows, body.left, top);
    // The names and dates beside the numbers.
    double y = top + type.lineStep;
    for (const MirrorHistoryPoint& point : points_) {
      // Starts at 64 + 6 = 70 mm, clear of the K column that ends at 64 mm. The loop must keep the
      // order and line step of drawTable, or names would slip against their numbers.
      document.text({body.left + tableColumns[2] + 6, y}, point.date + "  " + point.name, FontStyle::regular, type.text);
      y += type.lineStep;
    }
  }

 private:
  std::vector<MirrorHistoryPoint> points_;
};

}  // namespace

// Fits first and adds the page last, so a failed fit leaves the list of pages untouched.
void addFiguringPages(const ProtocolSubject& subject, ProtocolPages& pages) {
  const BatchTest& test = subject.test;
  FiguringInput input = figuringInput(test.record(), test.evaluation());
  FiguringSettings settings;
  // Lets the fit reuse the Monte Carlo means that the summary's spread stored, which requires the
  // summary to have been gathered before.
  settings.meanDraws = &subject.meanDraws;
  Figuring figuring;
  try {
    figuring = figure(input, settings);
  } catch (const std::domain_error&) {
    return;
  }
  pages.push_back(std::make_unique<FiguringPage>(documentText("Figurieren: ") + subject.name, std::move(figuring),
                                                 test.record().aperture));
}

// Reduces a test to plain values, so the closing page can be made without keeping the test loaded.
MirrorHistoryPoint mirrorHistoryPoint(const ProtocolSubject& subject) {
  const TestRecord& record = subject.test.record();
  const Evaluation& evaluation = subject.test.evaluation();
  MirrorHistoryPoint point;
  point.name = subject.name;
  point.date = testDate(subject.file);
  point.aperture = record.aperture;
  // The bound is inclusive because n zones have n + 1 edges: five zones give radii 0 to 5.
  for (int k = 0; k <= record.zoneCount; ++k) point.radius.push_back(record.zoneEdge[static_cast<std::size_t>(k)]);
  point.surface = surfaceAgainstReference(evaluation.wavefrontError, record.zoneCount);
  // Stored without its sign; if the error is not measurable it stays empty, which becomes a dash
  // in the table and a gap in the trend.
  if (evaluation.wavefrontErrorMeasurable) point.figure = std::fabs(evaluation.wavefrontFigure);
  FiguringInput input = figuringInput(record, evaluation);
  // Clears the readings in the local input only; the test's record keeps them.
  input.singleReadings = SingleReadings{};  // the trend compares the fits, not their spread
  // A failed fit costs the test only its K. Its surface and 1/F still appear on the closing page.
  try {
    point.conicConstant = figure(input).conicConstant;
  } catch (const std::domain_error&) {
  }
  return point;
}

void addMirrorHistoryPages(std::vector<MirrorHistoryPoint> points, ProtocolPages& pages) {
  if (points.size() < 2) return;
  // Dates compare as text, so this is date order only while testDate puts the larger units first.
  // The stable sort keeps tests of equal date in the order they were given.
  std::stable_sort(points.begin(), points.end(),
                   [](const MirrorHistoryPoint& a, const MirrorHistoryPoint& b) { return a.date < b.date; });
  pages.push_back(std::make_unique<MirrorHistoryPage>(std::move(points)));
}

}  // namespace lumaret
