/*
 * Plots the longitudinal aberration of the zones against its diffraction tolerance and lets the
 * cursor keys shift c1. Each pass refreshes the evaluation through openGraph, derives one scale
 * for all three curves from it, and then draws the curves, the legend and the table. The loop
 * repeats as long as stepC1ByKey asks for a redraw, so every step of c1 leads to a complete new
 * drawing.
 */
#include "graphs/LongitudinalGraph.h"

#include <array>
#include <cmath>

#include "base/Cp437.h"
#include "graphs/GraphFrame.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The longitudinal aberration graph: the aberration of every zone around the
// middle line, inside the band of ± its diffraction tolerance.
constexpr double baseLine = plotMiddle;
constexpr double halfHeight = 200;  // the largest magnitude reaches y = 0 or 400
constexpr int legendRowBlue = 2;
// Shares row 2 with the blue legend, which starts at column 3 and ends well before the read-out at
// column 40.
constexpr int c1ReadoutRow = 2;

// The limit of 18 keeps values clear of the 17-character radius caption: 18 · 146 / 150 = 17.52,
// so the first possible column is 18. The short "Zone #" caption lets its row start earlier.
constexpr std::array<ZoneTableRow, 3> tableRows = {{
    {tableRowRadius, ColourSlot::frame, "###.#", 18,
     [](const TestRecord& r, const Evaluation&, int k) { return r.zoneMeanRadius[k]; }},
    {tableRowSet, ColourSlot::reference, "####", 15, [](const TestRecord&, const Evaluation&, int k) { return double(k); }},
    {tableRowCurve, ColourSlot::accent, "##.##", 18,
     [](const TestRecord&, const Evaluation& e, int k) { return e.longitudinalAberration[k]; }},
}};

// Printed before the values.
constexpr std::array<ZoneTableCaption, 3> captions = {{
    {tableRowSet, ColourSlot::reference, screenTextLater("Zone #")},
    {tableRowCurve, ColourSlot::accent, screenTextLater("Längsaberr.[mm]")},
    {tableRowRadius, ColourSlot::frame, screenTextLater("Mtl.Zonenrad.[mm]")},
}};

// The largest |longitudinalAberration| and |diffractionTolerance| over every
// entry 0 … n.
double longitudinalScaleMax(const TestRecord& record, const Evaluation& evaluation) {
  // Entry 0 counts here although the curves begin at entry 1. For a largest aberration of −0.4 and
  // a tolerance of 0.25 the result is 0.4, hence 500 pixels per mm: the curve reaches y = 400 and
  // the band lies 125 pixels either side of the middle.
  double scaleMax = 0;
  for (int k = 0; k <= record.zoneCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (std::fabs(scaleMax) < std::fabs(evaluation.longitudinalAberration[at])) {
      scaleMax = std::fabs(evaluation.longitudinalAberration[at]);
    }
    if (std::fabs(scaleMax) < std::fabs(evaluation.diffractionTolerance[at])) {
      scaleMax = std::fabs(evaluation.diffractionTolerance[at]);
    }
  }
  return scaleMax;
}

void drawLongitudinalGraph(Session& session) {
  TestRecord& record = session.record;
  // A reference, so after openGraph it shows the refreshed values; the scale must therefore be
  // taken after that call.
  const Evaluation& evaluation = session.evaluation;
  const ColourSlots& slots = session.colours;

  openGraph(session, {GridKind::standard, GraphEvaluation::aberrations});

  const double scaleMax = longitudinalScaleMax(record, evaluation);
  const CurveScale scale{xScaleOf(record), yScaleOf(halfHeight, scaleMax)};

  // The same tolerance array is drawn twice, once below and once above the middle line, to form
  // the band.
  drawZoneCurve(session,
                {evaluation.diffractionTolerance, 2, baseLine, CurveForm::plus, slots[ColourSlot::reference]},
                scale);
  drawZoneCurve(session,
                {evaluation.diffractionTolerance, 2, baseLine, CurveForm::minus, slots[ColourSlot::reference]},
                scale);
  // Drawn last so that the aberration lies over the band where they cross.
  drawZoneCurve(session,
                {evaluation.longitudinalAberration, 2, baseLine, CurveForm::minus, slots[ColourSlot::accent]},
                scale);

  printLegendRow(session, legendRowBlue, slots[ColourSlot::accent], screenText("Blau: Längsaberration"));
  printDiffractionLimitRow(session);
  printKeyHintRow(session);
  printC1Readout(session, c1ReadoutRow);

  printZoneTableCaptions(session, captions);
  // Factor 146 puts a zone at the rim, position D / 2, in column 73.
  printZoneTable(session, {record.zoneMeanRadius, 146, 146, tableRows});
}

}  // namespace

// Draws once before the first key wait. Cursor up lowers c1 by 0.01 mm and cursor down raises it.
void showLongitudinalGraph(Session& session) {
  do {
    drawLongitudinalGraph(session);
  } while (stepC1ByKey(session, -c1Step, +c1Step) == KeyStep::redraw);
}

}  // namespace lumaret
