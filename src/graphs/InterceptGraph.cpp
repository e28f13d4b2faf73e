#include "graphs/InterceptGraph.h"

#include <array>
#include <cmath>

#include "base/Cp437.h"
#include "graphs/GraphFrame.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The focal intercept graph: the measured reading less c1 against the band of
// the ideal reading ± the diffraction tolerance, all above the bottom line.
constexpr double baseLine = plotBottom;
constexpr double plotHeight = 400;  // the largest magnitude reaches y = 0
constexpr int legendRowBlue = 2;
constexpr int c1ReadoutRow = 2;

constexpr std::array<ZoneTableRow, 3> tableRows = {{
    {tableRowRadius, ColourSlot::frame, "###.#", 15,
     [](const TestRecord& r, const Evaluation&, int k) { return r.zoneMeanRadius[k]; }},
    {tableRowSet, ColourSlot::reference, "##.##", 15, [](const TestRecord&, const Evaluation& e, int k) { return e.idealReading[k]; }},
    {tableRowCurve, ColourSlot::accent, "##.##", 15, [](const TestRecord&, const Evaluation& e, int k) { return e.readingMinusC1[k]; }},
}};

// Printed after the values, so a caption covers a value that runs into it.
constexpr std::array<ZoneTableCaption, 3> captions = {{
    {tableRowSet, ColourSlot::reference, screenTextLater("Sollwert [mm]")},
    {tableRowCurve, ColourSlot::accent, screenTextLater("Istwert [mm]")},
    {tableRowRadius, ColourSlot::frame, screenTextLater("Mtl.Zonenrad.[mm]")},
}};

// The largest |toleranceUpper| and |readingMinusC1| over the entries where
// neither the reading less c1 nor the ideal reading is exactly zero.
double interceptScaleMax(const TestRecord& record, const Evaluation& evaluation) {
  double scaleMax = 0;
  for (int k = 0; k <= record.zoneCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (evaluation.readingMinusC1[at] == 0 || evaluation.idealReading[at] == 0) continue;
    if (std::fabs(scaleMax) < std::fabs(evaluation.toleranceUpper[at])) {
      scaleMax = std::fabs(evaluation.toleranceUpper[at]);
    }
    if (std::fabs(scaleMax) < std::fabs(evaluation.readingMinusC1[at])) {
      scaleMax = std::fabs(evaluation.readingMinusC1[at]);
    }
  }
  return scaleMax;
}

void drawInterceptGraph(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  const Evaluation& evaluation = session.evaluation;
  const ColourSlots& slots = session.colours;

  openGraph(session, {GridKind::standard, GraphEvaluation::full, true});

  const double scaleMax = interceptScaleMax(record, evaluation);
  console.setColour(slots[ColourSlot::reference]);
  const CurveScale scale{xScaleOf(record), yScaleOf(plotHeight, scaleMax)};

  drawZoneCurve(session, {evaluation.toleranceUpper, 2, baseLine, CurveForm::minus, slots[ColourSlot::reference]},
                scale);
  drawZoneCurve(session, {evaluation.toleranceLower, 2, baseLine, CurveForm::minus, slots[ColourSlot::reference]},
                scale);
  drawZoneCurve(session, {evaluation.readingMinusC1, 2, baseLine, CurveForm::minus, slots[ColourSlot::accent]},
                scale);

  printDiffractionLimitRow(session);
  printLegendRow(session, legendRowBlue, slots[ColourSlot::accent], screenText("Blau: Schnittweitendifferenz"));
  printKeyHintRow(session);
  printC1Readout(session, c1ReadoutRow);

  printZoneTable(session, {record.zoneMeanRadius, 150, 150, tableRows});
  printZoneTableCaptions(session, captions);
}

}  // namespace

void showInterceptGraph(Session& session) {
  do {
    drawInterceptGraph(session);
  } while (stepC1ByKey(session, -c1Step, +c1Step) == KeyStep::redraw);
}

}  // namespace lumaret
