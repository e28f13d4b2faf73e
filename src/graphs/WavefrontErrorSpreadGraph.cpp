#include "graphs/WavefrontErrorSpreadGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/Cp437.h"
#include "base/Units.h"
#include "graphs/GraphFrame.h"
#include "graphs/WavefrontErrorGraph.h"
#include "procedures/KeyWait.h"
#include "base/Messages.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The plot of the wavefront error graph: zero on the middle line, a positive
// error below it, 150 pixels per scale unit. The scale unit is a quarter of
// the wavelength halved until the largest value would leave the plot.
constexpr double baseLine = plotMiddle;
constexpr double pixelsPerScale = 150;
constexpr double largestScale = 0.00014;  // mm: a quarter of the 560 nm wavelength
constexpr int finestHalvings = 6;         // down to λ/256, about 2 nm
constexpr double usableHalfHeight = 190;  // pixels either side of zero the values may use
constexpr double capHalfWidth = 3;        // pixels of the bar's end marks
constexpr int wavelengthDivisorOfLargestScale = 4;

constexpr ColourSlot blueSlot = ColourSlot::accent;
constexpr ColourSlot whiteSlot = ColourSlot::reference;
constexpr ColourSlot orangeSlot = ColourSlot::text;
constexpr ColourSlot barSlot = ColourSlot::errorBars;
constexpr int legendRowFigure = 2;
constexpr int legendRowBars = 3;
constexpr int legendRowReference = 4;
constexpr int legendRowScale = 5;

// The scale unit (mm) and the number of halvings of a quarter wave it is.
struct SpreadScale {
  double unit = largestScale;
  int halvings = 0;
};

SpreadScale chooseScale(const TestRecord& record, const Evaluation& evaluation, const SpreadMethod& method) {
  double extreme = 0;
  for (int k = 0; k <= record.zoneCount; ++k) {
    extreme = std::max(extreme, std::fabs(evaluation.wavefrontError[k]));
    const SpreadRange& range = method.ranges.wavefrontError[static_cast<std::size_t>(k)];
    extreme = std::max({extreme, std::fabs(range.low), std::fabs(range.high)});
  }
  SpreadScale scale;
  while (scale.halvings < finestHalvings && extreme * pixelsPerScale / (scale.unit / 2) <= usableHalfHeight) {
    scale.unit /= 2;
    ++scale.halvings;
  }
  return scale;
}

bool fitsFloat(double value) { return std::fabs(value) <= std::numeric_limits<float>::max(); }

void line(Console& console, double x0, double y0, double x1, double y1) {
  if (!fitsFloat(x0) || !fitsFloat(y0) || !fitsFloat(x1) || !fitsFloat(y1)) return;
  console.drawLine(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1));
}

// None of the draws gave a result (every evaluation overflowed): their ranges
// are no numbers, so no bar is drawn and the legend says why.
bool noResult(const SpreadMethod& method) { return method.failedDraws >= method.draws; }

// A bar two pixels wide from the 5 % to the 95 % value, with end marks, at
// the x of the curve's point (the curve is drawn over the mean zone radii).
void drawBars(Session& session, const SpreadMethod& method, const CurveScale& scale) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  console.setColour(session.colours[barSlot]);
  for (int k = 0; k <= record.zoneCount; ++k) {
    const SpreadRange& range = method.ranges.wavefrontError[static_cast<std::size_t>(k)];
    const double x = record.zoneMeanRadius[k] * scale.xScale;
    const double top = baseLine + range.low * scale.yScale;
    const double bottom = baseLine + range.high * scale.yScale;
    line(console, x, top, x, bottom);
    line(console, x + 1, top, x + 1, bottom);
    line(console, x - capHalfWidth, top, x + 1 + capHalfWidth, top);
    line(console, x - capHalfWidth, bottom, x + 1 + capHalfWidth, bottom);
  }
}

void printLegend(Session& session, const SpreadMethod& method, std::string_view methodName, const SpreadScale& scale) {
  Console& console = session.console;
  const Evaluation& evaluation = session.evaluation;
  const ColourSlots& slots = session.colours;
  if (evaluation.wavefrontErrorMeasurable) {
    printLegendRow(session, legendRowFigure, slots[blueSlot], screenText("Blau: Wellenfrontfehler max.:"), LineEnd::no);
    console.printUsing(Channel::screen, screenText(" 1/###.## [Lambda]"), evaluation.wavefrontFigure);
  } else {
    printLegendRow(session, legendRowFigure, slots[blueSlot], screenText("Blau: Wellenfrontfehler max.: nicht messbar"),
                   LineEnd::no);
  }
  if (noResult(method)) {
    printLegendRow(session, legendRowBars, slots[barSlot], screenText("Keine Balken: jede Ziehung lief über"));
  } else {
    printLegendRow(session, legendRowBars, slots[barSlot],
                   substitute(screenText("Grün: 5 bis 95 % (%s, %s Ziehungen)"),
                              {screenText(methodName), std::to_string(method.draws)}));
  }
  printLegendRow(session, legendRowReference, slots[orangeSlot], screenText("Orange: Referenzparabel (gestreckt)"));
  const int divisor = wavelengthDivisorOfLargestScale << scale.halvings;
  const double nanometres = scale.unit * nanometresPerMillimetre;
  char amount[32];
  std::snprintf(amount, sizeof amount, "%.4g", nanometres);
  printLegendRow(session, legendRowScale, slots[whiteSlot],
                 substitute(screenText("Maßstab: 150 Pixel = Lambda/%s = %s nm"), {std::to_string(divisor), amount}));
}

}  // namespace

void showWavefrontErrorSpreadGraph(Session& session, const SpreadMethod& method, std::string_view methodName) {
  Console& console = session.console;
  TestRecord& record = session.record;
  const Evaluation& evaluation = session.evaluation;
  const ColourSlots& slots = session.colours;

  openGraph(session, {GridKind::errorFrame});

  const SpreadScale spreadScale = chooseScale(record, evaluation, method);
  const CurveScale scale{xScaleOf(record), yScaleOf(pixelsPerScale, spreadScale.unit)};
  console.setColour(slots[orangeSlot]);
  line(console, 0, baseLine, plotRight, baseLine);
  if (!noResult(method)) drawBars(session, method, scale);
  drawZoneCurve(session, {evaluation.wavefrontError, 1, baseLine, CurveForm::plus, slots[blueSlot]}, scale);

  printLegend(session, method, methodName, spreadScale);
  printWavefrontErrorTable(session);
  keyWait(session, {screenTextLater("Die Tasten der Wellenfrontstörung:"), screenTextLater("weiter")});
}

}  // namespace lumaret
