#include "documents/MaskTemplate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "base/Messages.h"
#include "base/ScreenText.h"
#include "base/Version.h"
#include "documents/DocumentText.h"
#include "documents/PageLayout.h"

namespace lumaret {

namespace {

// Page layout in mm (A4 portrait), inside the frame of the mask's pages.
constexpr PageFrame frame = maskFrame;
constexpr double margin = frame.margin;
constexpr double scaleBarLength = 100;
constexpr double scaleBarHeight = 3;
constexpr double scaleBarTop = 272;
// The mask is cut this far outside the mirror's outline, so that the outer
// openings, which reach the rim, hang in a ring of paper and not on webs.
constexpr double cutMargin = 10;
// Room around the cutting line for its words.
constexpr double drawingBorder = cutMargin + 6;
// A page of a split mask shows this window of the drawing; neighbouring pages
// overlap by `tileOverlap`, in which the alignment marks stand.
constexpr double tileLeft = margin;
constexpr double tileTop = 20;
constexpr double tileWidth = 190;
constexpr double tileHeight = 242;
constexpr double tileOverlap = 16;
constexpr double markRadius = 3;
// The columns of a split mask are placed in steps of this (mm).
constexpr double columnSearchStep = 0.25;

constexpr double titleSize = maskType.title;
constexpr double textSize = maskType.text;
constexpr double smallSize = maskType.small;
constexpr double lineStep = maskType.lineStep;

constexpr Colour openingFill{0.78, 0.78, 0.78};
constexpr Colour guideColour{0.55, 0.55, 0.55};

// Decimals that show every edge exactly (computed edges need 2).
int edgeDecimals(const CouderMask& mask) {
  int decimals = 2;
  for (const double edge : mask.edges) {
    while (decimals < 4 && std::fabs(edge - std::stod(fixedNumber(edge, decimals))) > 1e-9) ++decimals;
  }
  return decimals;
}

std::string ruleLine(const CouderMask& mask, MaskEdgeSource source) {
  const std::string count = std::to_string(mask.zones.size());
  const std::string zones = mask.zones.size() == 1 ? substitute(documentText("%s Zone"), {count})
                                                   : substitute(documentText("%s Zonen"), {count});
  if (source == MaskEdgeSource::given) return zones + documentText(", Grenzen wie angegeben");
  return zones + documentText(" gleicher Fläche: r(k) = √(r0² + k/N · ((D/2)² − r0²)), auf 0.01 mm gerundet");
}

std::string mirrorLine(const CouderMask& mask) {
  return substitute(documentText("Öffnung D = %s mm, Brennweite f = %s mm, Krümmungsradius R = 2f = %s mm"),
                    {shortestNumber(mask.aperture), shortestNumber(mask.focalLength),
                     shortestNumber(mask.radiusOfCurvature)});
}

// A prompt of the data entry as its screen shows it, in UTF-8.
std::string prompt(const char* german) { return utf8FromCp437(screenText(german)); }

// The prompts of "Daten eingeben" with the answers for this mask, in the words
// of the screen.
std::vector<std::string> entryLines(const CouderMask& mask) {
  const std::size_t n = mask.zones.size();
  std::vector<std::string> lines{
      prompt("Öffnung") + "? " + shortestNumber(mask.aperture),
      prompt("Brennweite") + "? " + shortestNumber(mask.focalLength),
      prompt("Anzahl der Zonen") + "? " + std::to_string(n),
  };
  if (n > 12) lines.push_back(prompt("n>12 bitte bestätigen") + "? " + std::to_string(n));
  lines.push_back(prompt("Innengrenze der 1.Zone") + "? " + shortestNumber(mask.edges.front()));
  for (std::size_t k = 1; k <= n; ++k) {
    lines.push_back(prompt("Außengrenze der") + " " + std::to_string(k) + " " + prompt("-ten Zone") + "? " +
                    shortestNumber(mask.edges[k]));
  }
  return lines;
}

struct ZoneColumn {
  const char* heading;
  const char* unit;
  double right;  // mm from the left margin, where the column ends (PDF)
};

constexpr std::array<ZoneColumn, 6> zoneColumns{{
    {documentTextLater("Zone"), "", 10},
    {documentTextLater("innen"), documentTextLater("[mm]"), 32},
    {documentTextLater("außen"), documentTextLater("[mm]"), 54},
    {documentTextLater("Hm"), documentTextLater("[mm]"), 76},
    {documentTextLater("h²/R fest"), documentTextLater("[mm]"), 102},
    {documentTextLater("h²/2R bewegt"), documentTextLater("[mm]"), 130},
}};

// A column's unit in the output's language; the zone number has none.
std::string unitText(const ZoneColumn& column) { return *column.unit ? documentText(column.unit) : ""; }

std::vector<std::string> zoneCells(const CouderMask& mask, std::size_t k, int decimals) {
  const MaskZone& zone = mask.zones[k];
  return {std::to_string(k + 1),
          fixedNumber(zone.inner, decimals),
          fixedNumber(zone.outer, decimals),
          fixedNumber(zone.meanRadius, decimals + 1),
          fixedNumber(zone.fixedSourceReading, 3),
          fixedNumber(zone.movingSourceReading, 3)};
}

std::string padLeft(const std::string& text, std::size_t width) {
  // Widths count characters, and the texts here are ASCII but for the headings.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// ---- Drawing -------------------------------------------------------------------

// Maps mask coordinates (mm from the mirror's centre, y up) onto the page.
struct Placement {
  PointMm centre;  // where the mirror's centre lies on the page
  PageBox window;  // the part of the page the mask is drawn in
  double labelX = 0;  // mask x about which the words on the mask stand
  PointMm page(PointMm maskPoint) const { return {centre.x + maskPoint.x, centre.y - maskPoint.y}; }
};

// A text of the drawing, on this page only when all of it lies in the
// window: a text that a page's edge would cut is left to the neighbouring
// page, which the overlap gives room for.
void windowText(PdfDocument& document, const Placement& place, PointMm at, const std::string& text,
                FontStyle style, double size, TextAlign align) {
  const double width = document.textWidth(text, style, size);
  const double left = align == TextAlign::left ? at.x : align == TextAlign::centre ? at.x - width / 2 : at.x - width;
  const double ascent = size / pointsPerMillimetre;
  const double descent = ascent * 0.3;
  const PageBox& w = place.window;
  if (left < w.left || left + width > w.right || at.y - ascent < w.top || at.y + descent > w.bottom) return;
  document.text(at, text, style, size, align);
}

void drawMask(PdfDocument& document, const CouderMask& mask, const MaskLayout& layout,
              const Placement& place) {
  const double rim = mask.aperture / 2;
  // The zone edges as fine guides, then the openings over them.
  for (std::size_t k = 0; k < mask.edges.size(); ++k) {
    if (mask.edges[k] > 0 && mask.edges[k] < rim) document.circle(place.centre, mask.edges[k], 0.1, guideColour, 1);
  }
  document.line(place.page({-rim - cutMargin - 3, 0}), place.page({rim + cutMargin + 3, 0}), 0.1, guideColour, 2);
  document.line(place.page({0, -3}), place.page({0, 3}), 0.1, guideColour);
  for (const MaskOpening& opening : layout.openings) {
    std::vector<PointMm> outline;
    for (const PointMm& point : opening.outline) outline.push_back(place.page(point));
    document.polygon(outline, openingFill, 0.2);
  }
  document.circle(place.centre, rim, 0.2, guideColour);
  document.circle(place.centre, rim + cutMargin, 0.35);
  // Zone numbers over (odd) or under (even) the right-hand opening, in two
  // staggered lines each, so that the numbers of narrow zones stay apart.
  for (std::size_t k = 0; k < mask.zones.size(); ++k) {
    const double gap = (k / 2) % 2 == 0 ? 1.5 : 4.5;
    const double y = k % 2 == 0 ? layout.halfHeight + gap : -layout.halfHeight - gap - 2.2;
    windowText(document, place, place.page({mask.zones[k].meanRadius, y}), std::to_string(k + 1),
               FontStyle::regular, smallSize, TextAlign::centre);
  }
  // The words below the band, on the mask itself: a page with nothing but a
  // piece of the cutting line is left out of a split mask.
  windowText(document, place, place.page({place.labelX, -layout.halfHeight - 10}),
             substitute(documentText("Spiegelrand Ø %s mm (dünner Kreis)"), {shortestNumber(mask.aperture)}),
             FontStyle::regular,
             smallSize, TextAlign::centre);
  windowText(document, place, place.page({place.labelX, -layout.halfHeight - 13.5}),
             substitute(documentText("Hier ausschneiden (%s mm außerhalb des Spiegelrands): am dicken Kreis"),
                        {fixedNumber(cutMargin, 0)}),
             FontStyle::regular, smallSize, TextAlign::centre);
}

// Where the pages of a split mask lie in mask coordinates: page (row, column)
// shows the window whose top left corner is origin(row, column). The openings
// lie in a band about the horizontal diameter: one row of pages holds the
// whole band between its overlaps, and the columns are placed so that their
// overlaps cross as few openings as they can (none where the mask's size
// allows it, with one column more if that is what it takes). Pages that show
// nothing to cut but a piece of the cutting line are left out.
struct Tiling {
  int rows = 1;
  int columns = 1;
  int bandRow = 0;  // the row that holds the openings
  double stepX = tileWidth - tileOverlap;
  double stepY = tileHeight - tileOverlap;
  double left = 0;  // mask x of the first column's left edge
  double top = 0;   // mask y of the first row's top edge
  int openingsCrossed = 0;  // openings an overlap of two columns runs through
  std::vector<char> kept;   // [row · columns + column]: the page is printed

  PointMm origin(int row, int column) const { return {left + column * stepX, top - row * stepY}; }
  bool isKept(int row, int column) const { return kept[static_cast<std::size_t>(row * columns + column)] != 0; }
  // The page number of a kept page: the plan is page 1, then the kept pages
  // row by row.
  int pageOf(int row, int column) const {
    int page = 2;
    for (int i = 0; i < row * columns + column; ++i) page += kept[static_cast<std::size_t>(i)];
    return page;
  }
  int keptCount() const { return static_cast<int>(std::count(kept.begin(), kept.end(), 1)); }
};

// The x range of each opening.
std::vector<std::pair<double, double>> openingSpans(const MaskLayout& layout) {
  std::vector<std::pair<double, double>> spans;
  for (const MaskOpening& opening : layout.openings) {
    double low = opening.outline.front().x;
    double high = low;
    for (const PointMm& point : opening.outline) low = std::min(low, point.x), high = std::max(high, point.x);
    spans.emplace_back(low, high);
  }
  return spans;
}

int crossings(const std::vector<std::pair<double, double>>& spans, double left, int columns, double step) {
  int crossed = 0;
  for (int column = 1; column < columns; ++column) {
    const double from = left + column * step;
    const double to = from + tileOverlap;
    for (const auto& [low, high] : spans) crossed += low < to && high > from;
  }
  return crossed;
}

Tiling tiling(const CouderMask& mask, const MaskLayout& layout) {
  const double extent = mask.aperture + 2 * drawingBorder;
  const double half = extent / 2;
  Tiling t;
  // Rows: the band row centred on the diameter, as many above and below as
  // the drawing needs.
  const double bandTop = tileHeight / 2;
  const int above = static_cast<int>(std::ceil(std::max(0.0, half - bandTop) / t.stepY));
  t.rows = 2 * above + 1;
  t.bandRow = above;
  t.top = bandTop + above * t.stepY;

  // Columns: the fewest that cover the drawing, placed where their overlaps
  // cross the fewest openings; one more column when that crosses none.
  const auto spans = openingSpans(layout);
  const int fewest = 1 + static_cast<int>(std::ceil(std::max(0.0, extent - tileWidth) / t.stepX));
  t.openingsCrossed = -1;
  for (int columns = fewest; columns <= fewest + 1; ++columns) {
    const double width = tileWidth + (columns - 1) * t.stepX;
    // The first column's left edge may lie anywhere from half − width to
    // −half; of equal choices the most nearly centred.
    double bestLeft = -width / 2;
    int best = crossings(spans, bestLeft, columns, t.stepX);
    for (double left = half - width; left <= -half; left += columnSearchStep) {
      const int crossed = crossings(spans, left, columns, t.stepX);
      if (crossed < best || (crossed == best && std::fabs(left + width / 2) < std::fabs(bestLeft + width / 2))) {
        best = crossed;
        bestLeft = left;
      }
    }
    // One column more only where it crosses no opening at all.
    if (columns == fewest || best == 0) {
      if (t.openingsCrossed < 0 || best < t.openingsCrossed) {
        t.columns = columns;
        t.left = bestLeft;
        t.openingsCrossed = best;
      }
    }
    if (t.openingsCrossed == 0) break;
  }
  // Only the band row has openings; the other rows show the cutting line alone.
  t.kept.assign(static_cast<std::size_t>(t.rows * t.columns), 0);
  for (int column = 0; column < t.columns; ++column) t.kept[static_cast<std::size_t>(t.bandRow * t.columns + column)] = 1;
  return t;
}

struct AlignmentMark {
  PointMm at;  // mask coordinates
  int number;
};

// Two marks in the middle of every overlap of two printed neighbouring pages,
// above and below the band of openings, so that they fix the turn as well.
std::vector<AlignmentMark> alignmentMarks(const Tiling& t, const MaskLayout& layout) {
  std::vector<AlignmentMark> marks;
  const double rowTop = t.origin(t.bandRow, 0).y;
  const double aboveBand = (rowTop - tileOverlap + layout.halfHeight) / 2;
  const double belowBand = (rowTop - tileHeight + tileOverlap - layout.halfHeight) / 2;
  for (int column = 0; column + 1 < t.columns; ++column) {
    const PointMm origin = t.origin(t.bandRow, column);
    for (const double y : {aboveBand, belowBand}) marks.push_back({{origin.x + t.stepX + tileOverlap / 2, y}, 0});
  }
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i].number = static_cast<int>(i + 1);
  return marks;
}

void drawMark(PdfDocument& document, const Placement& place, PointMm at, int number) {
  const PageBox& w = place.window;
  if (at.x < w.left || at.x > w.right || at.y < w.top || at.y > w.bottom) return;
  document.circle(at, markRadius, 0.15);
  document.line({at.x - markRadius - 1.5, at.y}, {at.x + markRadius + 1.5, at.y}, 0.15);
  document.line({at.x, at.y - markRadius - 1.5}, {at.x, at.y + markRadius + 1.5}, 0.15);
  windowText(document, place, {at.x + markRadius + 0.5, at.y - markRadius - 0.3}, "P" + std::to_string(number),
             FontStyle::bold, smallSize, TextAlign::left);
}

double drawData(PdfDocument& document, const CouderMask& mask, MaskEdgeSource source, const MaskLayout& layout) {
  double y = 17;
  document.text({margin, y},
                substitute(documentText("Couder-Maske für Öffnung %s mm, f = %s mm"),
                           {shortestNumber(mask.aperture), shortestNumber(mask.focalLength)}),
                FontStyle::bold, titleSize);
  y += 5.5;
  document.text({margin, y}, mirrorLine(mask), FontStyle::regular, textSize);
  y += lineStep;
  document.text({margin, y}, ruleLine(mask, source), FontStyle::regular, textSize);
  y += lineStep + 1.5;

  const int decimals = edgeDecimals(mask);
  for (const ZoneColumn& column : zoneColumns) {
    document.text({margin + column.right, y}, documentText(column.heading), FontStyle::bold, textSize, TextAlign::right);
    document.text({margin + column.right, y + lineStep}, unitText(column), FontStyle::regular, textSize,
                  TextAlign::right);
  }
  y += 2 * lineStep;
  for (std::size_t k = 0; k < mask.zones.size(); ++k) {
    const std::vector<std::string> cells = zoneCells(mask, k, decimals);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      document.text({margin + zoneColumns[c].right, y}, cells[c], FontStyle::regular, textSize, TextAlign::right);
    }
    y += lineStep;
  }
  y += 1;
  const std::string webs =
      layout.web > 0 ? substitute(documentText(", Stege von %s mm zwischen den Zonen"), {fixedNumber(layout.web, 2)})
                     : "";
  const std::string advice = substitute(
      documentText("Grau: ausschneiden (Höhe %s mm%s). Die Maske am dicken Kreis ausschneiden, %s mm außerhalb des "
                   "Spiegelrands (dünner Kreis), damit die äußeren Öffnungen in einem Ring aus Papier hängen. Die "
                   "Maske mittig vor den Spiegel, die Öffnungen waagerecht, die Schneide senkrecht. In \"Daten "
                   "eingeben\" die Innengrenze und dann die Außengrenzen der Tabelle eingeben; abgelesen wird mit "
                   "fester Lichtquelle h²/R, mit bewegter h²/2R (das Programm verdoppelt die Messwerte der "
                   "bewegten)."),
      {fixedNumber(2 * layout.halfHeight, 1), webs, fixedNumber(cutMargin, 0)});
  y = document.paragraph({margin, y}, advice, FontStyle::regular, textSize, PdfDocument::a4Width - 2 * margin,
                         lineStep);
  return y;
}

void drawFooter(PdfDocument& document, const std::string& what) {
  drawPageFooter(document, frame, "", "", "Lumaret " + std::string(versionText) + " · " + what, false);
}

}  // namespace

std::string maskSummary(const CouderMask& mask, MaskEdgeSource source) {
  std::string text = documentText("Couder-Maske: ") + mirrorLine(mask) + "\n" + ruleLine(mask, source) + "\n\n";
  text += documentText("Eingabe unter \"Daten eingeben\":\n");
  for (const std::string& line : entryLines(mask)) text += "  " + line + "\n";
  text += "\n";
  const int decimals = edgeDecimals(mask);
  const std::array<std::size_t, 6> widths{5, 10, 10, 10, 11, 14};
  std::string heading;
  std::string units;
  for (std::size_t c = 0; c < zoneColumns.size(); ++c) {
    // "außen" and "h²" hold two-byte characters: pad by what the eye counts.
    const std::string title = documentText(zoneColumns[c].heading);
    std::size_t shown = 0;
    for (const unsigned char byte : title) shown += (byte & 0xC0) != 0x80;
    heading += std::string(widths[c] > shown ? widths[c] - shown : 1, ' ') + title;
    units += padLeft(unitText(zoneColumns[c]), widths[c]);
  }
  text += heading + "\n" + units + "\n";
  for (std::size_t k = 0; k < mask.zones.size(); ++k) {
    const std::vector<std::string> cells = zoneCells(mask, k, decimals);
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) line += padLeft(cells[c], widths[c]);
    text += line + "\n";
  }
  text += documentText("\nHm = (innen + außen) / 2, wie die Auswertung rechnet; die Sollwerte gelten\n"
                       "gegenüber dem Krümmungsmittelpunkt der Spiegelmitte.\n");
  return text;
}

void drawScaleBar(PdfDocument& document, PointMm topLeft) {
  const double segment = scaleBarLength / 10;
  for (int i = 0; i < 10; i += 2) {
    document.fillRectangle({topLeft.x + i * segment, topLeft.y}, segment, scaleBarHeight, {});
  }
  document.strokeRectangle(topLeft, scaleBarLength, scaleBarHeight, 0.2);
  const double labels = topLeft.y + scaleBarHeight + 3;
  document.text({topLeft.x, labels}, "0", FontStyle::regular, smallSize);
  document.text({topLeft.x + 50, labels}, "50", FontStyle::regular, smallSize, TextAlign::centre);
  document.text({topLeft.x + 100, labels}, "100 mm", FontStyle::regular, smallSize, TextAlign::centre);
  const double words = topLeft.x + scaleBarLength + 8;
  document.text({words, topLeft.y + 1}, documentText("Prüfmaß: Der Balken muss genau 100 mm lang sein."), FontStyle::bold,
                smallSize);
  document.text({words, topLeft.y + 4.2}, documentText("Vor dem Schneiden nachmessen. Ist er kürzer oder länger,"),
                FontStyle::regular, smallSize);
  document.text({words, topLeft.y + 7.4}, documentText("hat der Drucker die Seite skaliert: mit \"Tatsächliche"),
                FontStyle::regular, smallSize);
  document.text({words, topLeft.y + 10.6}, documentText("Größe\" (100 %) neu drucken."), FontStyle::regular, smallSize);
}

void writeMaskTemplate(const CouderMask& mask, MaskEdgeSource source, const std::filesystem::path& target,
                       const PdfMetadata& metadata) {
  const MaskLayout layout = maskLayout(mask);
  PdfDocument document(target, metadata);
  document.beginPage(PageOrientation::portrait);
  const double dataBottom = drawData(document, mask, source, layout);

  const double extent = mask.aperture + 2 * drawingBorder;
  const double availableTop = dataBottom + 2;
  const double availableHeight = scaleBarTop - 4 - availableTop;
  if (extent <= tileWidth && extent <= availableHeight) {
    const PageBox page = frame.body(PdfDocument::a4Width, PdfDocument::a4Height);
    drawMask(document, mask, layout, {{PdfDocument::a4Width / 2, availableTop + availableHeight / 2}, page, 0});
    drawScaleBar(document, {margin, scaleBarTop});
    drawFooter(document, documentText("Couder-Maske, Seite 1 von 1, Maßstab 1:1"));
    document.finish();
    return;
  }

  // Split: a plan of the pages on the first, then one page per printed window.
  const Tiling t = tiling(mask, layout);
  const std::vector<AlignmentMark> marks = alignmentMarks(t, layout);
  const int pages = t.keptCount();
  const int leftOut = t.rows * t.columns - pages;
  const double planWidth = tileWidth + (t.columns - 1) * t.stepX;
  const double planHeight = tileHeight + (t.rows - 1) * t.stepY;
  std::string plan;
  if (pages == 1) {
    plan = documentText("Die Maske passt nicht neben die Daten und folgt auf Seite 2.");
  } else {
    plan = substitute(documentText("Die Maske ist zu groß für eine Seite: %s Seiten folgen, wie der Plan zeigt. Die "
                                   "Seiten überlappen sich; so übereinander kleben, dass die Passmarken P1, P2 … "
                                   "genau aufeinander liegen, dann ausschneiden."),
                      {std::to_string(pages)});
    plan += t.openingsCrossed == 0
                ? documentText(" Keine Naht läuft durch eine Öffnung.")
                : documentText(" Die Öffnungen liegen im grauen Band; wo eine Naht hindurchläuft, beide Lagen erst "
                               "fest verkleben und dann gemeinsam schneiden.");
  }
  if (leftOut > 0) {
    const std::string radius = fixedNumber(mask.aperture / 2 + cutMargin, 1);
    plan += leftOut == 1
                ? substitute(documentText(" %s Seite mit nichts als einem Stück der Schnittlinie ist weggelassen "
                                          "(gestrichelt im Plan): die Schnittlinie dort mit dem Zirkel ergänzen, "
                                          "Radius %s mm um die Mitte (das Kreuz auf dem Durchmesser)."),
                             {std::to_string(leftOut), radius})
                : substitute(documentText(" %s Seiten mit nichts als einem Stück der Schnittlinie sind weggelassen "
                                          "(gestrichelt im Plan): die Schnittlinie dort mit dem Zirkel ergänzen, "
                                          "Radius %s mm um die Mitte (das Kreuz auf dem Durchmesser)."),
                             {std::to_string(leftOut), radius});
  }
  const double planText = document.paragraph({margin, availableTop + 5}, plan, FontStyle::regular, textSize,
                                             PdfDocument::a4Width - 2 * margin, lineStep);
  const double planTop = planText + 4;
  const double planScale = std::min(120 / planWidth, (scaleBarTop - 8 - planTop) / planHeight);
  const PointMm planTopLeft{PdfDocument::a4Width / 2 - planWidth * planScale / 2, planTop};
  const auto onPlan = [&](PointMm maskPoint) {
    return PointMm{planTopLeft.x + (maskPoint.x - t.left) * planScale, planTopLeft.y + (t.top - maskPoint.y) * planScale};
  };
  // The band of openings, the mirror and the cutting line.
  const double rim = mask.aperture / 2;
  const PointMm bandCorner = onPlan({-rim, layout.halfHeight});
  document.fillRectangle(bandCorner, 2 * rim * planScale, 2 * layout.halfHeight * planScale, openingFill);
  document.circle(onPlan({0, 0}), rim * planScale, 0.2, guideColour);
  document.circle(onPlan({0, 0}), (rim + cutMargin) * planScale, 0.3);
  for (int row = 0; row < t.rows; ++row) {
    for (int column = 0; column < t.columns; ++column) {
      const PointMm corner = onPlan(t.origin(row, column));
      const bool kept = t.isKept(row, column);
      if (kept) {
        document.strokeRectangle(corner, tileWidth * planScale, tileHeight * planScale, 0.3);
        document.text({corner.x + 2, corner.y + 5},
                      substitute(documentText("Seite %s"), {std::to_string(t.pageOf(row, column))}),
                      FontStyle::bold, smallSize);
      } else {
        const PointMm far{corner.x + tileWidth * planScale, corner.y + tileHeight * planScale};
        for (const auto& [from, to] : {std::pair{corner, PointMm{far.x, corner.y}}, std::pair{corner, PointMm{corner.x, far.y}},
                                       std::pair{PointMm{far.x, corner.y}, far}, std::pair{PointMm{corner.x, far.y}, far}}) {
          document.line(from, to, 0.2, guideColour, 1.5);
        }
        document.text({corner.x + 2, corner.y + 5}, documentText("entfällt"), FontStyle::regular, smallSize, TextAlign::left,
                      guideColour);
      }
    }
  }
  document.text({planTopLeft.x, planTopLeft.y + planHeight * planScale + 4},
                documentText("Grau: das Band der Öffnungen. Schwarz: die Schnittlinie."), FontStyle::regular,
                smallSize);
  drawScaleBar(document, {margin, scaleBarTop});
  drawFooter(document, substitute(documentText("Couder-Maske, Seite 1 von %s"), {std::to_string(pages + 1)}));

  for (int row = 0; row < t.rows; ++row) {
    for (int column = 0; column < t.columns; ++column) {
      if (!t.isKept(row, column)) continue;
      document.beginPage(PageOrientation::portrait);
      const int page = t.pageOf(row, column);
      const PointMm origin = t.origin(row, column);
      // The mask's centre on this page: the window's corner lies at the tile's corner.
      // The words on the mask stand on the middle column's page, clear of its overlaps.
      const PointMm middle = t.origin(t.bandRow, t.columns / 2);
      const Placement place{{tileLeft - origin.x, tileTop + origin.y},
                            {tileLeft, tileTop, tileLeft + tileWidth, tileTop + tileHeight},
                            middle.x + tileWidth / 2};
      const std::string where = pages == 1 ? std::string()
                                           : substitute(documentText(" · Reihe 1, Spalte %s · an den Passmarken ausrichten"),
                                                        {std::to_string(column + 1)});
      document.text({margin, 15},
                    substitute(documentText("Couder-Maske D = %s mm"), {shortestNumber(mask.aperture)}) + where,
                    FontStyle::bold, textSize);
      document.clip({tileLeft, tileTop}, tileWidth, tileHeight);
      drawMask(document, mask, layout, place);
      for (const AlignmentMark& mark : marks) drawMark(document, place, place.page(mark.at), mark.number);
      document.unclip();
      document.strokeRectangle({tileLeft, tileTop}, tileWidth, tileHeight, 0.1, guideColour);
      drawScaleBar(document, {margin, scaleBarTop});
      drawFooter(document, substitute(documentText("Couder-Maske, Seite %s von %s"),
                                      {std::to_string(page), std::to_string(pages + 1)}));
    }
  }
  document.finish();
}

}  // namespace lumaret
