#include "graphs/WavefrontErrorGraph.h"

#include <array>
#include <cmath>
#include <limits>

#include "base/Cp437.h"
#include "base/ScreenText.h"
#include "graphs/GraphFrame.h"
#include "procedures/KeyWait.h"
#include "base/Units.h"

namespace lumaret {

namespace {

// The wavefront error graph: the error against the reference parabola on a
// fixed scale of 150 pixels per 140 nm, a positive error below the orange line
// of zero error, between two white lines at the largest error and 148 pixels
// above it.
constexpr double baseLine = plotMiddle;
constexpr double scaleMax = 0.00014;  // mm, a quarter of the 560 nm test wavelength
constexpr double pixelsPerScale = 150;
constexpr double upperLimitOffset = 52;  // the upper white line: errorMax · yScale + 52
constexpr ColourSlot orangeSlot = ColourSlot::text;  // brown, which the legend calls orange
constexpr int legendRowBlue = 2;
constexpr int legendRowWhite = 3;
constexpr int legendRowOrange = 4;

constexpr std::array<ZoneTableRow, 3> tableRows = {{
    {tableRowSet, ColourSlot::reference, "####", 15, [](const TestRecord&, const Evaluation&, int k) { return double(k); }},
    {tableRowRadius, ColourSlot::frame, " ###.#", 20, [](const TestRecord& r, const Evaluation&, int k) { return r.zoneEdge[k]; }},
    {tableRowCurve, ColourSlot::accent, "##.###", 20,
     [](const TestRecord&, const Evaluation& e, int k) {
       return e.wavefrontError[k] * nanometresPerMillimetre / testWavelengthNanometres;
     }},
}};

// Printed before the values.
constexpr std::array<ZoneTableCaption, 3> captions = {{
    {tableRowSet, ColourSlot::reference, screenTextLater("Zone #"), LineEnd::no},
    {tableRowRadius, ColourSlot::frame, screenTextLater("Äuß.Zonengrenze[mm]")},
    {tableRowCurve, ColourSlot::accent, screenTextLater("Waveerror [560nm]")},
}};

// The largest signed error of zones 1 … n, at least 0.
double largestError(const TestRecord& record, const Evaluation& evaluation) {
  double errorMax = 0;
  for (int k = 1; k <= record.zoneCount; ++k) {
    const double error = evaluation.wavefrontError[static_cast<std::size_t>(k)];
    if (error > errorMax) errorMax = error;
  }
  return errorMax;
}

// A line across the plot; one at a height no float can hold is left out.
void horizontalLine(Console& console, double y) {
  if (!(std::fabs(y) <= std::numeric_limits<float>::max())) return;
  const auto height = static_cast<float>(y);
  console.drawLine(0, height, static_cast<float>(plotRight), height);
}

void printFigureRow(Session& session) {
  const Evaluation& evaluation = session.evaluation;
  if (!evaluation.wavefrontErrorMeasurable) {
    printLegendRow(session, legendRowBlue, session.colours[ColourSlot::accent],
                   screenText("Blau: Wellenfrontfehler max.: nicht messbar"), LineEnd::no);
    return;
  }
  printLegendRow(session, legendRowBlue, session.colours[ColourSlot::accent],
                 screenText("Blau: Wellenfrontfehler max.:"), LineEnd::no);
  session.console.printUsing(Channel::screen, screenText(" 1/###.## [Lambda]"), evaluation.wavefrontFigure);
}

void drawWavefrontErrorGraph(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  const Evaluation& evaluation = session.evaluation;
  const ColourSlots& slots = session.colours;

  openGraph(session, {GridKind::errorFrame});

  console.setColour(slots[ColourSlot::reference]);
  const CurveScale scale{xScaleOf(record), yScaleOf(pixelsPerScale, scaleMax)};
  const double errorMax = largestError(record, evaluation);
  horizontalLine(console, errorMax * scale.yScale + baseLine);
  horizontalLine(console, errorMax * scale.yScale + upperLimitOffset);

  // The straightened reference parabola, drawn over the first white line when
  // no error is positive.
  console.setColour(slots[orangeSlot]);
  horizontalLine(console, baseLine);

  drawZoneCurve(session, {evaluation.wavefrontError, 1, baseLine, CurveForm::plus, slots[ColourSlot::accent]},
                scale);

  printFigureRow(session);
  printLegendRow(session, legendRowWhite, slots[ColourSlot::reference], screenText("Weiß: Beugungsgrenze "));
  printLegendRow(session, legendRowOrange, slots[orangeSlot],
                 screenText("Orange: Referenzparabel (gestreckt)"));

  printWavefrontErrorTable(session);
}

}  // namespace

void printWavefrontErrorTable(Session& session) {
  printZoneTableCaptions(session, captions);
  printZoneTable(session, {session.record.zoneEdge, 142, 146, tableRows});
}

// Drawn once per opening; there are no c1 keys here. Q ends the program, F1
// and "?" show these keys, any other key returns to the evaluation menu.
void showWavefrontErrorGraph(Session& session) {
  drawWavefrontErrorGraph(session);
  keyWait(session, {screenTextLater("Die Tasten der Wellenfrontstörung:"), screenTextLater("zurück zu Menü 2")});
}

}  // namespace lumaret
