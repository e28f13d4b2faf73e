#include "graphs/WavefrontGraph.h"

#include <array>
#include <cmath>

#include "base/Cp437.h"
#include "graphs/GraphFrame.h"
#include "base/Units.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The wavefront graph: the wavefront and its reference parabola around the
// middle line, the larger of the two filling half the plot height; the zone
// table gives both in nm at the outer zone edges.
constexpr double baseLine = plotMiddle;
constexpr double halfHeight = 200;
constexpr int legendRowBlue = 2;
constexpr int legendRowWhite = 3;
constexpr int c1ReadoutRow = 3;

constexpr std::array<ZoneTableRow, 3> tableRows = {{
    {tableRowSet, ColourSlot::reference, " ###  ", 15, [](const TestRecord&, const Evaluation&, int k) { return double(k); }},
    {tableRowRadius, ColourSlot::reference, "###.###", 20,
     [](const TestRecord&, const Evaluation& e, int k) { return e.referenceParabola[k] * nanometresPerMillimetre; }},
    {tableRowCurve, ColourSlot::accent, "###.###", 20,
     [](const TestRecord&, const Evaluation& e, int k) { return e.wavefront[k] * nanometresPerMillimetre; }},
}};

// Printed before the values.
constexpr std::array<ZoneTableCaption, 3> captions = {{
    {tableRowSet, ColourSlot::reference, screenTextLater("Zone #")},
    {tableRowRadius, ColourSlot::reference, screenTextLater("Referenzparabel[nm]")},
    {tableRowCurve, ColourSlot::accent, screenTextLater("Wavefront[nm]")},
}};

// The largest |wavefront| and |referenceParabola| over the entries whose
// wavefront is not exactly zero (entry 0 never takes part).
double wavefrontScaleMax(const TestRecord& record, const Evaluation& evaluation) {
  double scaleMax = 0;
  for (int k = 0; k <= record.zoneCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    if (evaluation.wavefront[at] == 0) continue;
    if (std::fabs(scaleMax) < std::fabs(evaluation.wavefront[at])) {
      scaleMax = std::fabs(evaluation.wavefront[at]);
    }
    if (std::fabs(scaleMax) < std::fabs(evaluation.referenceParabola[at])) {
      scaleMax = std::fabs(evaluation.referenceParabola[at]);
    }
  }
  return scaleMax;
}

void drawWavefrontGraph(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  const Evaluation& evaluation = session.evaluation;
  const ColourSlots& slots = session.colours;

  openGraph(session, {GridKind::standard});

  const double scaleMax = wavefrontScaleMax(record, evaluation);
  console.setColour(slots[ColourSlot::reference]);
  const CurveScale scale{xScaleOf(record), yScaleOf(halfHeight, scaleMax)};

  drawZoneCurve(session,
                {evaluation.referenceParabola, 1, baseLine, CurveForm::minus, slots[ColourSlot::reference]}, scale);
  drawZoneCurve(session, {evaluation.wavefront, 1, baseLine, CurveForm::minus, slots[ColourSlot::accent]}, scale);

  printLegendRow(session, legendRowBlue, slots[ColourSlot::accent], screenText("Blau: Wellenfront"));
  printLegendRow(session, legendRowWhite, slots[ColourSlot::reference], screenText("Weiß: Referenzparabel"));
  printKeyHintRow(session);

  printZoneTableCaptions(session, captions);
  printZoneTable(session, {record.zoneEdge, 142, 145, tableRows});
  printC1Readout(session, c1ReadoutRow);
}

}  // namespace

// Here the cursor-up key raises c1 and the cursor-down key lowers it, the other
// way round from the three aberration graphs.
void showWavefrontGraph(Session& session) {
  do {
    drawWavefrontGraph(session);
  } while (stepC1ByKey(session, +c1Step, -c1Step) == KeyStep::redraw);
}

}  // namespace lumaret
