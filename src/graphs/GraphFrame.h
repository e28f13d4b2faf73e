#pragma once

#include <span>
#include <string>
#include <string_view>

#include "evaluation/Evaluation.h"
#include "procedures/Session.h"
#include "record/TestRecord.h"

namespace lumaret {

// What the five diagrams share: the 600 × 400 plot area, the grid, the zone
// curve, the legend rows, the c1 read-out, the zone table under the plot and the
// c1 key step. All pixel coordinates are computed in doubles and handed to
// drawLine as floats, which rounds them to whole pixels.

// A rectangle of pixels; y grows downwards.
struct PixelRect {
  double left;
  double top;
  double right;
  double bottom;
  constexpr double middleY() const { return (top + bottom) / 2; }
};

// The plot area of the diagrams, from the top left corner of the screen.
inline constexpr PixelRect plotArea{0, 0, 600, 400};
inline constexpr double plotRight = plotArea.right;     // the rim of the mirror, the right frame line
inline constexpr double plotBottom = plotArea.bottom;   // the bottom grid line
inline constexpr double plotMiddle = plotArea.middleY();  // the zero line of four of the diagrams
inline constexpr double xScaleFactor = 1200;  // xScale = 1200 / aperture: the rim at x = 600

inline constexpr int legendColumn = 3;
inline constexpr int c1ReadoutColumn = 40;
inline constexpr int c1ReadoutColour = 5;  // a fixed colour, not a slot (magenta)

// The grids of the diagrams, all in colour slot 4 unless told otherwise.
enum class GridKind {
  standard,          // lines at y = 0, 100, 200, 300, 400, verticals at x = 2 and 600
  transverseLimits,  // lines at y = 0, 200, 400 and the verticals; y = 100, 300 in slot 2
  errorFrame,        // the closed frame with its left edge at x = 1, no inner lines
};
void drawGraphGrid(Session& session, GridKind kind);

// How a diagram's values are made before it is drawn.
enum class GraphEvaluation {
  full,         // the whole evaluation, at every drawing
  aberrations,  // the whole evaluation at the first aberration graph of a run, the zones at every drawing
};

// What the diagrams share before they draw their own: the no-data guard, a
// clear screen, the evaluation and the grid. The intercept graph shows the
// guard's message on the cleared screen (`guardOnClearScreen`), the others
// below the menu.
struct GraphOpening {
  GridKind grid;
  GraphEvaluation evaluation = GraphEvaluation::full;
  bool guardOnClearScreen = false;
};
void openGraph(Session& session, const GraphOpening& opening);

// y = base − v · yScale (a positive value above the base line) or y = base + v · yScale.
enum class CurveForm { minus, plus };

// Where a curve lies on the screen for one drawing.
struct CurveScale {
  double xScale;  // pixels per mm of radius
  double yScale;  // pixels per unit of the plotted value
};

// xScale for the record's aperture.
double xScaleOf(const TestRecord& record);
// 1 / scaleMax times `pixels`, or 0 when scaleMax is 0: with nothing to scale the
// curves lie on their base line instead of at an infinite or undefined height.
double yScaleOf(double pixels, double scaleMax);

enum class ColourEverySegment { no, yes };

struct ZoneCurve {
  const ZoneArray& values;
  int kFirst;  // 1: the curve starts at entry 0 (x = 0); 2: at zone 1
  double base;
  CurveForm form;
  int colour;
  // The transverse graph sets its colour again before every segment.
  ColourEverySegment colourEverySegment = ColourEverySegment::no;
};

// Draws the curve over the mean zone radii for k = kFirst … zoneCount: each
// segment from entry k − 1 to entry k twice, one pixel apart, and a tick ten
// pixels high at both ends. A segment with an end that a float cannot hold is
// left out, so drawLine only ever sees finite coordinates.
void drawZoneCurve(Session& session, const ZoneCurve& curve, const CurveScale& scale);

// Row 3: "Weiß: Beugungsgrenze Ro =", Ro through "###.##", " [µ]", in slot 2.
void printDiffractionLimitRow(Session& session);
// Row 4: "C1 verändern mit " and the two arrows, in slot 2.
void printKeyHintRow(Session& session);
// One legend row at column 3 of `row` in `colour`; `text` is code page 437.
void printLegendRow(Session& session, int row, int colour, std::string_view text,
                    LineEnd lineEnd = LineEnd::yes);
// "C=" and c1 in the free number format at column 40 of `row`, in colour 5.
void printC1Readout(Session& session, int row);

// The three rows of the zone table under the plot.
inline constexpr int tableRowSet = 26;     // slot 2: target values or zone numbers
inline constexpr int tableRowCurve = 27;   // slot 1: the plotted value
inline constexpr int tableRowRadius = 28;  // the radius (or reference) row

// One row of the zone table: where, in which colour, through which mask, and
// from which zone on (the left limit of p · 150 / D).
struct ZoneTableRow {
  int row;
  ColourSlot colourSlot;
  const char* mask;
  double leftLimit;
  double (*value)(const TestRecord& test, const Evaluation& evaluation, int zone);
};

struct ZoneTable {
  const ZoneArray& position;           // zoneMeanRadius or zoneEdge
  double columnFactor;                 // a: column = round(p · a / D), halves to even
  double testFactor;                   // aTest: a value is printed only while p · aTest / D < 80
  std::span<const ZoneTableRow> rows;  // in the order they are printed within a zone
};

// For every zone, the value of each row at its column, each ended by a line
// end, when both tests on the unrounded products pass.
void printZoneTable(Session& session, const ZoneTable& table);

// A caption at column 1 of a zone-table row.
struct ZoneTableCaption {
  int row;
  ColourSlot colourSlot;
  const char* text;  // UTF-8
  LineEnd lineEnd = LineEnd::yes;
};
void printZoneTableCaptions(Session& session, std::span<const ZoneTableCaption> captions);

// The column of a zone-table value: p · a / D rounded to the nearest whole
// number, halves to even.
int zoneTableColumn(double position, double columnFactor, double aperture);

enum class KeyStep { redraw, leave };

// Waits for a key. Cursor up adds `upStep` to c1, cursor down `downStep`
// (the c1 then kept as the c1 entry keeps it), and the diagram is drawn anew; only the second character of a key is compared, so
// the letter H leaves like any other key.
KeyStep stepC1ByKey(Session& session, double upStep, double downStep);

// The steps of c1 in mm.
inline constexpr double c1Step = 0.01;

}  // namespace lumaret
