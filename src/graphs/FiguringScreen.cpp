#include "graphs/FiguringScreen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/Cp437.h"
#include "base/Messages.h"
#include "base/ScreenText.h"
#include "base/Units.h"
#include "console/NumberFormat.h"
#include "evaluation/Evaluation.h"
#include "graphs/GraphFrame.h"
#include "procedures/KeyWait.h"
#include "procedures/NoDataGuard.h"

namespace lumaret {

namespace {

// The removal is drawn from the bottom grid line up, its peak at y = 80, so
// that the three rows of figures above (rows 2 to 4, to y = 64) stay clear.
constexpr double removalBase = plotBottom;
constexpr double removalPeakY = 80;
constexpr int legendRowBlue = 2;
constexpr int legendRowWhite = 3;
constexpr int legendRowThird = 4;
// The zone table: the edge numbers, the removal in nm and the edge radius, at
// the columns of the edges, as the wavefront error graph places them.
constexpr double tableColumnFactor = 142;
constexpr double tableTestFactor = 146;
// The removal that fills the plot's height at least (nm): a surface that is
// all but on the paraboloid is drawn flat, not its rounding blown up.
constexpr double smallestFullScale = 5;
constexpr int tableValueWidth = 6;  // the widest mask of the table, " ###.#"
constexpr int highMarkHeight = 8;  // pixels of the mark above a high zone's point

double removalNanometres(const Figuring& figuring, int edge) {
  return figuring.edges[static_cast<std::size_t>(edge)].removal * nanometresPerMillimetre;
}

// A number through `mask`; what the mask rounds to 0 shows as 0, not -0.
std::string number(std::string_view mask, double value) {
  const std::string text = formatUsing(mask, value);
  if (value < 0 && text.find_first_of("123456789") == std::string::npos) return formatUsing(mask, 0);
  return text;
}

// A number through `mask` without the blanks in front.
std::string trimmed(std::string_view mask, double value) {
  const std::string text = number(mask, value);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// " (-0.923..-0.907)", or nothing without a range; `tail` closes the bracket.
std::string rangeText(const std::optional<FiguringRange>& range, std::string_view mask, const std::string& tail) {
  if (!range) return "";
  return " (" + trimmed(mask, range->low) + ".." + trimmed(mask, range->high) + tail + ")";
}

// Row 2: the curve and the high zones.
std::string removalLine(const Figuring& figuring) {
  std::string zones;
  for (std::size_t k = 0; k < figuring.edges.size(); ++k) {
    if (!figuring.edges[k].high) continue;
    zones += (zones.empty() ? " " : ", ") +
             substitute(screenText("%s (r=%s)"),
                        {std::to_string(Figuring::zoneOfEdge(static_cast<int>(k))), trimmed("###.#", figuring.edges[k].radius)});
  }
  return screenText("Blau: Abtrag [nm]") + "   " + screenText("Hohe Zonen:") + (zones.empty() ? screenText(" keine") : zones);
}

// Row 3: K and the correction, with their ranges.
std::string conicLine(const Figuring& figuring) {
  return screenText("K = ") + trimmed("###.###", figuring.conicConstant) +
         rangeText(figuring.conicConstantRange, "###.###", "") + "  " + screenText("Korrektur") + " " +
         trimmed("#####.#", figuring.correction) + " %" + rangeText(figuring.correctionRange, "#####.#", " %, 5-95 %");
}

// Row 4: the verdict against the target, and the largest residual.
std::string verdictLine(const Figuring& figuring) {
  const int edge = figuring.largestResidualEdge;
  const FiguringEdge& largest = figuring.edges[static_cast<std::size_t>(edge)];
  return verdictWords(figuring.verdict) + " (" + screenText("Ziel") + " " + screenText("K = ") +
         trimmed("###.###", figuring.target) + ")   " + screenText("Größter Rest: Zone") + " " +
         substitute(screenText("%s (r=%s)"), {std::to_string(Figuring::zoneOfEdge(edge)), trimmed("###.#", largest.radius)}) +
         " " + trimmed("#####.#", largest.residual * nanometresPerMillimetre) + screenText(" nm");
}

// A legend row cut to the screen's width, so that it never runs into the next.
void printFigureRow(Session& session, int row, int colour, std::string text) {
  constexpr std::size_t width = 80 - legendColumn;
  if (text.size() > width) text.resize(width);
  printLegendRow(session, row, colour, text, LineEnd::no);
}

void printFigures(Session& session, const Figuring& figuring) {
  const ColourSlots& slots = session.colours;
  printFigureRow(session, legendRowBlue, slots[ColourSlot::accent], removalLine(figuring));
  printFigureRow(session, legendRowWhite, slots[ColourSlot::reference], conicLine(figuring));
  printFigureRow(session, legendRowThird, slots[ColourSlot::text], verdictLine(figuring));
}

// A line between two points whose coordinates a float holds; others are left out.
void segment(Console& console, double x0, double y0, double x1, double y1) {
  constexpr double limit = std::numeric_limits<float>::max();
  if (!(std::fabs(x0) <= limit && std::fabs(y0) <= limit && std::fabs(x1) <= limit && std::fabs(y1) <= limit)) return;
  console.drawLine(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1));
}

// The removal over the radius, through its values at the zone edges, each
// point marked, a high zone with a mark above it.
void drawRemoval(Session& session, const Figuring& figuring) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  const ColourSlots& slots = session.colours;
  const double xScale = xScaleOf(record);
  const double fullScale = std::max(figuring.peakRemoval() * nanometresPerMillimetre, smallestFullScale);
  const double yScale = yScaleOf(removalBase - removalPeakY, fullScale);
  const auto x = [&](int k) { return figuring.edges[static_cast<std::size_t>(k)].radius * xScale; };
  const auto y = [&](int k) { return removalBase - removalNanometres(figuring, k) * yScale; };
  console.setColour(slots[ColourSlot::accent]);
  const int n = static_cast<int>(figuring.edges.size()) - 1;
  for (int k = 1; k <= n; ++k) {
    segment(console, x(k - 1), y(k - 1), x(k), y(k));
    segment(console, x(k - 1), y(k - 1) - 1, x(k), y(k) - 1);
  }
  for (int k = 0; k <= n; ++k) {
    segment(console, x(k) - 2, y(k), x(k) + 2, y(k));
    if (!figuring.edges[static_cast<std::size_t>(k)].high) continue;
    console.setColour(slots[ColourSlot::reference]);
    segment(console, x(k), y(k) - 4, x(k), y(k) - 4 - highMarkHeight);
    console.setColour(slots[ColourSlot::accent]);
  }
}

void printRemovalTable(Session& session, const Figuring& figuring) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  const ColourSlots& slots = session.colours;
  const ZoneTableCaption captions[] = {
      {tableRowSet, ColourSlot::reference, screenTextLater("Zone #"), LineEnd::no},
      {tableRowCurve, ColourSlot::accent, screenTextLater("Abtrag [nm]")},
      {tableRowRadius, ColourSlot::frame, screenTextLater("Äuß.Zonengrenze[mm]")},
  };
  printZoneTableCaptions(session, captions);
  // A zone whose values would run into those of the zone before is left out,
  // so that every value shown can be read.
  int freeColumn = 0;
  for (int k = 1; k <= record.zoneCount; ++k) {
    const double position = record.zoneEdge[k];
    const double a = position * tableTestFactor / record.aperture;
    const double b = position * 150 / record.aperture;
    if (!(a < 80)) continue;
    const int column = zoneTableColumn(position, tableColumnFactor, record.aperture);
    if (column < freeColumn) continue;
    freeColumn = column + tableValueWidth;
    if (b > 15) {
      console.setColour(slots[ColourSlot::reference]);
      console.locate(tableRowSet, column);
      console.printUsing(Channel::screen, "####", k, LineEnd::yes);
    }
    if (b > 20) {
      console.setColour(slots[ColourSlot::frame]);
      console.locate(tableRowRadius, column);
      console.printUsing(Channel::screen, " ###.#", position, LineEnd::yes);
      console.setColour(slots[ColourSlot::accent]);
      console.locate(tableRowCurve, column);
      console.printUsing(Channel::screen, "####.#", removalNanometres(figuring, k), LineEnd::yes);
    }
  }
}

void drawFiguringScreen(Session& session) {
  Console& console = session.console;
  noDataGuard(session);
  console.clearScreen();
  evaluateTest(session);
  const FiguringResult result = figureRecord(session.record, session.evaluation);
  if (!result.figuring) {
    printFigureRow(session, legendRowBlue, session.colours[ColourSlot::text],
                   screenText("Kein Kegelschnitt bestimmbar: ") + result.reason);
    return;
  }
  drawGraphGrid(session, GridKind::standard);
  drawRemoval(session, *result.figuring);
  printFigures(session, *result.figuring);
  printRemovalTable(session, *result.figuring);
}

}  // namespace

FiguringResult figureRecord(const TestRecord& record, const Evaluation& evaluation, const FiguringSettings& settings) {
  FiguringResult result;
  try {
    result.figuring = figure(figuringInput(record, evaluation), settings);
  } catch (const std::domain_error& error) {
    result.reason = cp437Lenient(error.what());
  }
  return result;
}

std::string verdictWords(Verdict verdict) {
  switch (verdict) {
    case Verdict::underCorrected: return screenText("unterkorrigiert");
    case Verdict::overCorrected: return screenText("überkorrigiert");
    case Verdict::onTarget: return screenText("im Ziel");
  }
  return {};
}

void showFiguringScreen(Session& session) {
  drawFiguringScreen(session);
  keyWait(session, {screenTextLater("Die Tasten der Figur:"), screenTextLater("zurück zu Menü 2")});
}

}  // namespace lumaret
