/*
 * Draws the parts the diagrams have in common and turns cursor keys into changes of c1. openGraph
 * has to run first, since it empties the screen and refreshes the session's evaluation, which the
 * curves, the read-outs and the table then read. The scale functions convert radii and values to
 * pixels for drawZoneCurve, while the printing functions place text by row and column. At the end
 * stepC1ByKey writes a new c1 into the record and answers redraw, and the caller starts again from
 * openGraph so that the change reaches the picture.
 */
#include "graphs/GraphFrame.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "base/Cp437.h"
#include "base/ScreenText.h"
#include "evaluation/Evaluation.h"
#include "procedures/NoDataGuard.h"
#include "procedures/HelpScreen.h"

namespace lumaret {

namespace {

constexpr int legendRowDiffraction = 3;
constexpr int legendRowKeyHint = 4;
constexpr double tickHalfHeight = 5;
constexpr double tableRightLimit = 80;    // p · aTest / D must stay below this
constexpr double tableLimitFactor = 150;  // the factor of the left-limit test

// Narrowing a double beyond the float range is undefined, so computed coordinates have to pass
// fitsFloat before they come here.
void line(Console& console, double x1, double y1, double x2, double y2) {
  console.drawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                   static_cast<float>(y2));
}

// Rejects NaN and the infinities, and also finite doubles too large for a float, such as 1e39.
bool fitsFloat(double value) {
  return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// With base 200, value 0.5 and yScale 100, minus gives y = 150, above the base line, and plus
// gives 250, below it.
double curveY(const ZoneCurve& curve, double value, double yScale) {
  return curve.form == CurveForm::minus ? curve.base - value * yScale : curve.base + value * yScale;
}

}  // namespace

void openGraph(Session& session, const GraphOpening& opening) {
  Console& console = session.console;
  if (opening.guardOnClearScreen) console.clearScreen();
  noDataGuard(session);
  // Runs whether or not the screen was cleared before the guard, so the grid never lands on the
  // menu or on text the guard left.
  console.clearScreen();
  switch (opening.evaluation) {
    case GraphEvaluation::full:
      evaluateTest(session);
      break;
    case GraphEvaluation::aberrations:
      // The flag lives in the session, so the diagrams opened in this mode share it: once one has
      // set it, the others skip the full evaluation while it stays set. The zones are still
      // recomputed each time, because c1 may have changed since the last drawing.
      if (!session.aberrationGraphsEvaluated) evaluateTest(session);
      session.aberrationGraphsEvaluated = true;
      recomputeTestZones(session);
      break;
  }
  drawGraphGrid(session, opening.grid);
}

void drawGraphGrid(Session& session, GridKind kind) {
  Console& console = session.console;
  const ColourSlots& slots = session.colours;
  console.setColour(slots[ColourSlot::frame]);
  switch (kind) {
    case GridKind::standard:
      for (double y : {0.0, 100.0, 200.0, 300.0, 400.0}) line(console, 0, y, plotRight, y);
      line(console, 2, 0, 2, plotBottom);
      line(console, plotRight, 0, plotRight, plotBottom);
      break;
    case GridKind::transverseLimits:
      for (double y : {0.0, 200.0, 400.0}) line(console, 0, y, plotRight, y);
      line(console, 2, 0, 2, plotBottom);
      line(console, plotRight, 0, plotRight, plotBottom);
      // Switched only after the frame lines are drawn. The colour stays set on return, so whatever
      // is drawn next has to choose its own.
      console.setColour(slots[ColourSlot::reference]);
      line(console, 0, 100, plotRight, 100);
      line(console, 0, 300, plotRight, 300);
      break;
    case GridKind::errorFrame:
      line(console, 1, 0, 1, plotBottom);
      line(console, plotRight, 0, plotRight, plotBottom);
      line(console, 0, 0, plotRight, 0);
      line(console, 0, plotBottom, plotRight, plotBottom);
      break;
  }
}

// With an aperture of 200 the scale is 6 pixels per mm, and the rim at radius 100 falls on x =
// 600.
double xScaleOf(const TestRecord& record) { return xScaleFactor / record.aperture; }

// 400 pixels for a largest value of 8 give 50 pixels per unit. The result carries no sign, so the
// direction of a curve depends on its CurveForm alone.
double yScaleOf(double pixels, double scaleMax) {
  if (scaleMax == 0) return 0;
  return std::fabs(pixels / scaleMax);
}

void drawZoneCurve(Session& session, const ZoneCurve& curve, const CurveScale& scale) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  const ZoneArray& radius = record.zoneMeanRadius;
  console.setColour(curve.colour);
  // Each pass also reads entry k − 1, so kFirst must be at least 1. The maxZones bound limits the
  // index even if the record claims more zones. With kFirst = 2 and a single zone nothing is
  // drawn.
  for (int k = curve.kFirst; k <= record.zoneCount && k <= maxZones; ++k) {
    if (curve.colourEverySegment == ColourEverySegment::yes) console.setColour(curve.colour);
    const auto at = static_cast<std::size_t>(k);
    const double x1 = radius[at] * scale.xScale;
    const double y1 = curveY(curve, curve.values[at], scale.yScale);
    const double x0 = radius[at - 1] * scale.xScale;
    const double y0 = curveY(curve, curve.values[at - 1], scale.yScale);
    // Tests the coordinates with the offsets added below, since those are what gets narrowed to
    // float. A bad entry removes only the segments that touch it; the rest of the curve is still
    // drawn.
    if (!fitsFloat(x0 + 1) || !fitsFloat(x1 + 1) || !fitsFloat(y0 + tickHalfHeight) ||
        !fitsFloat(y0 - tickHalfHeight) || !fitsFloat(y1 + tickHalfHeight) ||
        !fitsFloat(y1 - tickHalfHeight)) {
      continue;
    }
    line(console, x0, y0, x1, y1);
    line(console, x0 + 1, y0, x1 + 1, y1);
    line(console, x0, y0 - tickHalfHeight, x0, y0 + tickHalfHeight);
    line(console, x1, y1 - tickHalfHeight, x1, y1 + tickHalfHeight);
  }
}

void printLegendRow(Session& session, int row, int colour, std::string_view text, LineEnd lineEnd) {
  Console& console = session.console;
  console.setColour(colour);
  console.locate(row, legendColumn);
  console.printText(Channel::screen, text, lineEnd);
}

void printDiffractionLimitRow(Session& session) {
  Console& console = session.console;
  // No line end here, so the number and the unit continue on the same row.
  printLegendRow(session, legendRowDiffraction, session.colours[ColourSlot::reference],
                 screenText("Weiß: Beugungsgrenze Ro ="), LineEnd::no);
  console.printUsing(Channel::screen, "###.##", session.evaluation.airyRadius);
  console.printText(Channel::screen, " [" + Console::charText(microCode) + "]", LineEnd::yes);
}

void printKeyHintRow(Session& session) {
  printLegendRow(
      session, legendRowKeyHint, session.colours[ColourSlot::reference],
      screenText("C1 verändern mit ") + Console::charText(arrowUpCode) + Console::charText(arrowDownCode));
}

// Shows the c1 of the evaluation, not the one in the record that stepC1ByKey changes, so a step
// appears only after the evaluation has been refreshed.
void printC1Readout(Session& session, int row) {
  Console& console = session.console;
  console.setColour(c1ReadoutColour);
  console.locate(row, c1ReadoutColumn);
  console.printText(Channel::screen, screenText("C="));
  console.printNumber(Channel::screen, session.evaluation.c1, LineEnd::yes);
}

// At position 50 and aperture 200, factor 146 gives 36.5 and column 36, while factor 150 gives
// 37.5 and column 38.
int zoneTableColumn(double position, double columnFactor, double aperture) {
  // nearbyint rounds in the default mode, to nearest with halves to even.
  return static_cast<int>(std::nearbyint(position * columnFactor / aperture));
}

void printZoneTable(Session& session, const ZoneTable& table) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  const double aperture = record.aperture;
  for (int k = 1; k <= record.zoneCount && k <= maxZones; ++k) {
    const double position = table.position[static_cast<std::size_t>(k)];
    // Written as a negated "less than" so that a NaN position is skipped as well.
    if (!(position * table.testFactor / aperture < tableRightLimit)) continue;
    const double leftTest = position * tableLimitFactor / aperture;
    for (const ZoneTableRow& row : table.rows) {
      // The limit belongs to the row, so a zone may fill some rows and not others: position 22 at
      // aperture 200 gives 16.5, which passes a limit of 15 but not one of 18.
      if (!(leftTest > row.leftLimit)) continue;
      // Taken only between both limits: a position far outside them (a zone
      // radius of a loaded file) has no column an int could hold.
      const int column = zoneTableColumn(position, table.columnFactor, aperture);
      console.setColour(session.colours[row.colourSlot]);
      console.locate(row.row, column);
      console.printUsing(Channel::screen, row.mask, row.value(record, session.evaluation, k), LineEnd::yes);
    }
  }
}

// Takes UTF-8 and converts it here, unlike printLegendRow. Where a caption and a value overlap,
// the one printed later stays visible, so the order relative to printZoneTable matters.
void printZoneTableCaptions(Session& session, std::span<const ZoneTableCaption> captions) {
  Console& console = session.console;
  for (const ZoneTableCaption& caption : captions) {
    console.setColour(session.colours[caption.colourSlot]);
    console.locate(caption.row, 1);
    console.printText(Channel::screen, screenText(caption.text), caption.lineEnd);
  }
}

namespace {

constexpr std::array<HelpRow, 2> diagramHelp = {{
    {"↑ ↓", screenTextLater("c1 um 0,01 mm ändern, die Kurve neu gezeichnet")},
    {screenTextLater("jede andere"), screenTextLater("zurück zu Menü 2")},
}};

}  // namespace

KeyStep stepC1ByKey(Session& session, double upStep, double downStep) {
  // F1 and "?" show the diagram's keys over it and wait again.
  static constexpr std::array<Key, 4> offered = {Key::scan(ScanCode::up), Key::scan(ScanCode::down), Key::typed(13),
                                                 helpKey};
  Key key = session.console.waitKey(offered);
  while (isHelpKey(key)) {
    showHelp(session, screenTextLater("Die Tasten der Diagramme:"), diagramHelp);
    key = session.console.waitKey(offered);
  }
  if (key.is(ScanCode::up)) {
    // The caller chooses the sign, so "up" may well lower c1. Only the record changes here; the
    // evaluation is stale until the diagram is opened again.
    session.record.c1 = C1Choice::keep(session.record.c1.value + upStep);
    return KeyStep::redraw;
  }
  if (key.is(ScanCode::down)) {
    session.record.c1 = C1Choice::keep(session.record.c1.value + downStep);
    return KeyStep::redraw;
  }
  // Steps already taken stay in the record; leaving does not restore the earlier c1.
  return KeyStep::leave;
}

}  // namespace lumaret
