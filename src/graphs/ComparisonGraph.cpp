/*
 * Plots the surface profiles of several tests over one another on a single grid, so that their
 * heights and widths compare directly. One scale is worked out from all the curves drawn and then
 * serves the curves, their point marks and the radius labels alike. Curves past the limit count
 * nowhere, neither in the scale nor in the legend. The grid goes down first, then the curves, then
 * the texts.
 */
#include "graphs/ComparisonGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ScreenText.h"
#include "base/Units.h"
#include "console/NumberFormat.h"
#include "graphs/GraphFrame.h"

namespace lumaret {

namespace {

constexpr double baseLine = plotMiddle;
constexpr double largestPixels = 180;  // the largest |surface| from the middle line
constexpr int scaleRow = 2;
constexpr int firstLegendRow = 3;
constexpr int pointMark = 3;  // pixels above and below each point
// The radius labels under the plot: at these shares of the widest rim.
constexpr std::array<double, 5> radiusLabelShares = {0, 0.25, 0.5, 0.75, 1};

// Coordinates beyond float's range would make the casts undefined. The test is written as a
// negated "within the limit" because a NaN fails every comparison and so is left out too.
void segment(Console& console, double x0, double y0, double x1, double y1) {
  constexpr double limit = std::numeric_limits<float>::max();
  if (!(std::fabs(x0) <= limit && std::fabs(y0) <= limit && std::fabs(x1) <= limit && std::fabs(y1) <= limit)) return;
  console.drawLine(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1));
}

// Every loop over the curves stops here, which also keeps the index into comparisonColours in
// range.
std::size_t shown(std::span<const ComparisonCurve> curves) { return std::min(curves.size(), maxComparedTests); }

double largestSurface(std::span<const ComparisonCurve> curves) {
  double largest = 0;
  for (std::size_t c = 0; c < shown(curves); ++c) {
    // A NaN never replaces the maximum, since std::max keeps its first argument when the
    // comparison is false.
    for (double value : curves[c].surface) largest = std::max(largest, std::fabs(value));
  }
  return largest;
}

void drawCurve(Console& console, const ComparisonCurve& curve, const ComparisonScale& scale) {
  // Radius and surface may differ in length; only points that have both are drawn.
  const std::size_t points = std::min(curve.radius.size(), curve.surface.size());
  for (std::size_t k = 0; k < points; ++k) {
    const double x = scale.x(curve.radius[k]);
    const double y = scale.y(curve.surface[k]);
    segment(console, x, y - pointMark, x, y + pointMark);
    if (k == 0) continue;
    const double x0 = scale.x(curve.radius[k - 1]);
    const double y0 = scale.y(curve.surface[k - 1]);
    segment(console, x0, y0, x, y);
    // The same line one pixel higher makes the curve two pixels thick.
    segment(console, x0, y0 - 1, x, y - 1);
  }
}

void printRadiusLabels(Session& session, std::span<const ComparisonCurve> curves, const ComparisonScale& scale) {
  Console& console = session.console;
  double rim = 0;
  for (std::size_t c = 0; c < shown(curves); ++c) rim = std::max(rim, curves[c].aperture / 2);
  console.setColour(session.colours[ColourSlot::frame]);
  console.locate(tableRowRadius, 1);
  console.printText(Channel::screen, screenText("Radius [mm]"));
  for (double share : radiusLabelShares) {
    const std::string label = formatUsing("####", rim * share);
    // Text columns are 8 pixels wide, and stepping back 2 roughly centres the four-character
    // label: x = 300 gives 38 − 2 = 36. The centre's −2 is clamped to 1.
    const int column = std::clamp(static_cast<int>(std::lround(scale.x(rim * share) / 8)) - 2, 1, 80 - 4);
    console.locate(tableRowSet, column);
    console.printText(Channel::screen, label);
  }
}

}  // namespace

// Screen y grows downwards, hence the minus for high above.
double ComparisonScale::y(double surface) const { return baseLine - surface * yScale; }

ComparisonScale comparisonScale(std::span<const ComparisonCurve> curves) {
  double aperture = 0;
  for (std::size_t c = 0; c < shown(curves); ++c) aperture = std::max(aperture, curves[c].aperture);
  ComparisonScale scale;
  // Without a positive aperture every point falls at x = 0 instead of dividing by zero.
  scale.xScale = aperture > 0 ? xScaleFactor / aperture : 0;
  scale.yScale = yScaleOf(largestPixels, largestSurface(curves));
  return scale;
}

void drawComparisonGraph(Session& session, std::span<const ComparisonCurve> curves) {
  Console& console = session.console;
  const ColourSlots& slots = session.colours;
  console.clearScreen();
  drawGraphGrid(session, GridKind::standard);
  const ComparisonScale scale = comparisonScale(curves);
  for (std::size_t c = 0; c < shown(curves); ++c) {
    console.setColour(comparisonColours[c]);
    drawCurve(console, curves[c], scale);
  }
  // The same maximum sets yScale, so the legend names the height at the scale's edge: 0.0001 mm
  // shows as 100.0 nm.
  const double largestNm = largestSurface(curves) * nanometresPerMillimetre;
  printLegendRow(session, scaleRow, slots[ColourSlot::reference],
                 screenText("Fläche gegen das Paraboloid, hoch nach oben, Rand der Skala") +
                     formatUsing("####.#", largestNm) + " nm");
  for (std::size_t c = 0; c < shown(curves); ++c) {
    // Index c picks the colour here as it did for the curve; eight tests fill rows 3 to 10.
    printLegendRow(session, firstLegendRow + static_cast<int>(c), comparisonColours[c],
                   curves[c].name + "  " + curves[c].date);
  }
  printRadiusLabels(session, curves, scale);
}

}  // namespace lumaret
