#include "graphs/TransverseGraph.h"

#include <array>

#include "base/Cp437.h"
#include "graphs/GraphFrame.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The transverse aberration graph: the aberration of every zone in units of Ro
// on a fixed scale of 100 pixels per Ro around the middle line; the white lines
// of the grid at y = 100 and 300 are +1 and −1 Ro.
constexpr double baseLine = plotMiddle;
constexpr double scaleMax = 1;  // one Ro
constexpr double pixelsPerScale = 100;
constexpr int legendRowBlue = 2;
constexpr int c1ReadoutRow = 3;

constexpr std::array<ZoneTableRow, 3> tableRows = {{
    {tableRowRadius, ColourSlot::frame, "###.#", 18,
     [](const TestRecord& r, const Evaluation&, int k) { return r.zoneMeanRadius[k]; }},
    {tableRowSet, ColourSlot::reference, "####", 15, [](const TestRecord&, const Evaluation&, int k) { return double(k); }},
    {tableRowCurve, ColourSlot::accent, "##.##", 18,
     [](const TestRecord&, const Evaluation& e, int k) { return e.transverseAberrationPerRo[k]; }},
}};

// Printed before the values.
constexpr std::array<ZoneTableCaption, 3> captions = {{
    {tableRowRadius, ColourSlot::frame, screenTextLater("Mtl.Zonenrad.[mm]")},
    {tableRowSet, ColourSlot::reference, screenTextLater("Zone #")},
    {tableRowCurve, ColourSlot::accent, screenTextLater("Queraberration/Ro")},
}};

void drawTransverseGraph(Session& session) {
  TestRecord& record = session.record;
  const Evaluation& evaluation = session.evaluation;
  const ColourSlots& slots = session.colours;

  openGraph(session, {GridKind::transverseLimits, GraphEvaluation::aberrations});

  const CurveScale scale{xScaleOf(record), yScaleOf(pixelsPerScale, scaleMax)};
  drawZoneCurve(session,
                {evaluation.transverseAberrationPerRo, 2, baseLine, CurveForm::minus, slots[ColourSlot::accent],
                 ColourEverySegment::yes},
                scale);

  printLegendRow(session, legendRowBlue, slots[ColourSlot::accent], screenText("Blau: Queraberration"));
  printDiffractionLimitRow(session);
  printKeyHintRow(session);

  printZoneTableCaptions(session, captions);
  printZoneTable(session, {record.zoneMeanRadius, 146, 146, tableRows});
  printC1Readout(session, c1ReadoutRow);
}

}  // namespace

void showTransverseGraph(Session& session) {
  do {
    drawTransverseGraph(session);
  } while (stepC1ByKey(session, -c1Step, +c1Step) == KeyStep::redraw);
}

}  // namespace lumaret
