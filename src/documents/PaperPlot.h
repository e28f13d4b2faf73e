#pragma once

#include <string>
#include <vector>

#include "documents/PageLayout.h"
#include "documents/PdfDocument.h"

namespace lumaret {

// A diagram for paper: curves over the mirror's radius, drawn as vector
// graphics on white with both axes numbered and named, a zero line, and the
// legend under it.

struct PlotPoint {
  double x = 0;  // mm of radius
  double y = 0;  // in the unit of the y axis
};

enum class PlotLine { solid, dashed };

struct PlotCurve {
  std::vector<PlotPoint> points;  // in the order of the radius
  Colour colour;
  PlotLine line = PlotLine::solid;
  bool markers = false;  // a mark at every point: the values at their radii
  std::string legend;    // UTF-8; empty for a curve the legend names with another
};

struct PaperPlot {
  std::string title;   // UTF-8
  std::string xLabel;  // "r [mm]"
  std::string yLabel;  // "Längsaberration [mm]"
  double xMax = 0;     // the rim
  std::vector<PlotCurve> curves;
  std::vector<std::string> captions;  // further legend lines (c1, Ro, the figure)
};

// Draws `plot` inside `area` (title at its top, the legend at its foot).
void drawPaperPlot(PdfDocument& document, const PaperPlot& plot, const PageBox& area);

// Tick marks for the range `low` … `high`: a step of 1, 2 or 5 times a power
// of ten giving about `count` intervals, and the decimals that show it.
struct PlotTicks {
  double first = 0;
  double step = 1;
  int count = 0;
  int decimals = 0;
};
PlotTicks plotTicks(double low, double high, int count);

}  // namespace lumaret
