#include "documents/PaperPlot.h"

#include <algorithm>
#include <cmath>

#include "documents/DocumentText.h"

namespace lumaret {

namespace {

// The parts of a plot's area, from its top: the title, the frame, the x
// numbers and name, the legend. The y numbers and name stand left of the frame.
constexpr double titleRise = 3.5;        // the title's baseline below the area's top
constexpr double frameTop = 8.5;         // below the area's top
constexpr double yNumbersWidth = 11;     // left of the frame, for the y numbers and name
constexpr double xNumbersDrop = 3.2;     // their baseline below the frame
constexpr double xNameDrop = 6.6;        // the x axis' name below the frame
constexpr double legendDrop = 10.5;      // the first legend line below the frame
constexpr double legendStep = 3.3;
constexpr double swatchLength = 6;
constexpr double rightRoom = 3;          // right of the frame, for the last x number
constexpr double headroom = 0.08;        // of the values' range, above and below them

constexpr double titleSize = 8.5;        // pt
constexpr double numberSize = 6;
constexpr double legendSize = 6.5;
constexpr double tickLength = 1.2;
constexpr double frameWidth = 0.25;
constexpr double gridWidth = 0.1;
constexpr double curveWidth = 0.35;
constexpr double markerSize = 0.9;
constexpr double dashLength = 1.2;
constexpr int xIntervals = 6;
constexpr int yIntervals = 5;

constexpr Colour gridColour{0.82, 0.82, 0.82};
constexpr Colour zeroColour{0.45, 0.45, 0.45};

}  // namespace

PlotTicks plotTicks(double low, double high, int count) {
  PlotTicks ticks;
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span)) return {low, 1, 0, 0};
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= raw) break;
  }
  ticks.step = step;
  ticks.first = std::ceil(low / step - 1e-9) * step;
  ticks.count = static_cast<int>(std::floor((high - ticks.first) / step + 1e-9)) + 1;
  ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  return ticks;
}

void drawPaperPlot(PdfDocument& document, const PaperPlot& plot, const PageBox& area) {
  document.text({area.left, area.top + titleRise}, plot.title, FontStyle::bold, titleSize);
  const std::size_t legendLines =
      static_cast<std::size_t>(std::count_if(plot.curves.begin(), plot.curves.end(),
                                             [](const PlotCurve& c) { return !c.legend.empty(); })) +
      plot.captions.size();
  const PageBox frame{area.left + yNumbersWidth, area.top + frameTop, area.right - rightRoom,
                      area.bottom - legendDrop - legendStep * (static_cast<double>(legendLines) - 1) - 1};

  // The y range: every finite value, zero, and a little room.
  double low = 0;
  double high = 0;
  for (const PlotCurve& curve : plot.curves) {
    for (const PlotPoint& p : curve.points) {
      if (!std::isfinite(p.y)) continue;
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
  }
  if (high - low <= 0) {
    low = -1;
    high = 1;
  }
  const double room = (high - low) * headroom;
  low -= room;
  high += room;
  const auto x = [&](double value) { return frame.left + value / plot.xMax * frame.width(); };
  const auto y = [&](double value) { return frame.bottom - (value - low) / (high - low) * frame.height(); };

  // Grid and numbers.
  const PlotTicks xTicks = plotTicks(0, plot.xMax, xIntervals);
  for (int i = 0; i < xTicks.count; ++i) {
    const double value = xTicks.first + i * xTicks.step;
    document.line({x(value), frame.top}, {x(value), frame.bottom}, gridWidth, gridColour);
    document.line({x(value), frame.bottom}, {x(value), frame.bottom + tickLength}, frameWidth);
    document.text({x(value), frame.bottom + xNumbersDrop}, fixedNumber(value, xTicks.decimals), FontStyle::regular,
                  numberSize, TextAlign::centre);
  }
  const PlotTicks yTicks = plotTicks(low, high, yIntervals);
  for (int i = 0; i < yTicks.count; ++i) {
    const double value = yTicks.first + i * yTicks.step;
    document.line({frame.left, y(value)}, {frame.right, y(value)}, gridWidth, gridColour);
    document.line({frame.left - tickLength, y(value)}, {frame.left, y(value)}, frameWidth);
    document.text({frame.left - tickLength - 0.6, y(value) + 0.8}, fixedNumber(value, yTicks.decimals),
                  FontStyle::regular, numberSize, TextAlign::right);
  }
  document.line({frame.left, y(0)}, {frame.right, y(0)}, frameWidth, zeroColour);
  document.strokeRectangle({frame.left, frame.top}, frame.width(), frame.height(), frameWidth);
  document.text({frame.right, frame.bottom + xNameDrop}, plot.xLabel, FontStyle::regular, numberSize,
                TextAlign::right);
  document.text({frame.left + 1, frame.top - 0.8}, plot.yLabel, FontStyle::regular, numberSize);

  // The curves, clipped to the frame; a value that is not finite breaks its curve.
  document.clip({frame.left, frame.top}, frame.width(), frame.height());
  for (const PlotCurve& curve : plot.curves) {
    std::vector<PointMm> run;
    const auto flush = [&] {
      document.polyline(run, curveWidth, curve.colour, curve.line == PlotLine::dashed ? dashLength : 0);
      run.clear();
    };
    for (const PlotPoint& p : curve.points) {
      if (!std::isfinite(p.y)) {
        flush();
        continue;
      }
      run.push_back({x(p.x), y(p.y)});
      if (curve.markers) {
        document.fillRectangle({x(p.x) - markerSize / 2, y(p.y) - markerSize / 2}, markerSize, markerSize,
                               curve.colour);
      }
    }
    flush();
  }
  document.unclip();

  // The legend: a piece of each named curve's line, then the captions.
  double line = frame.bottom + legendDrop;
  for (const PlotCurve& curve : plot.curves) {
    if (curve.legend.empty()) continue;
    document.line({area.left, line - 0.9}, {area.left + swatchLength, line - 0.9}, curveWidth, curve.colour,
                  curve.line == PlotLine::dashed ? dashLength : 0);
    document.paragraph({area.left + swatchLength + 1.5, line}, curve.legend, FontStyle::regular, legendSize,
                       area.width() - swatchLength - 1.5, legendStep);
    line += legendStep;
  }
  for (const std::string& caption : plot.captions) {
    document.text({area.left, line}, caption, FontStyle::regular, legendSize);
    line += legendStep;
  }
}

}  // namespace lumaret
