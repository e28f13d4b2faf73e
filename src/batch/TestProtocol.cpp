#include "batch/TestProtocol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/Cp437.h"
#include "base/Messages.h"
#include "base/Units.h"
#include "base/Version.h"
#include "batch/DiagramImage.h"
#include "batch/SpreadReport.h"
#include "console/NumberFormat.h"
#include "console/Surface.h"
#include "documents/DocumentText.h"
#include "evaluation/ReadingSpread.h"
#include "evaluation/WavefrontStatistics.h"
#include "reports/ReportLayout.h"

namespace lumaret {

namespace {

// Page layout in mm.
constexpr double margin = 15;
constexpr double footerBaseline = 287;
constexpr double headerLineStep = 4.8;

// Type sizes in points.
constexpr double titleSize = 15;
constexpr double headingSize = 10.5;
constexpr double textSize = 9;
constexpr double footerSize = 7;
constexpr double legendSize = 7.5;
// The zone table takes the largest size up to this at which its widest row
// fits the page; below the smallest portrait size it gets a landscape page.
constexpr double largestTableSize = 9;
constexpr double smallestPortraitTableSize = 6.5;
constexpr double tableRowFactor = 1.5;  // row pitch per type size
constexpr double tableGapEm = 0.9;      // between columns, in type sizes

// The diagrams: two columns of 85 mm (640 pixels: 7.5 pixels per mm).
constexpr double diagramWidth = 85;
constexpr double diagramGap = 10;
constexpr double diagramPitch = 82;
constexpr double diagramTop = 22;

constexpr Colour shadedRow{0.93, 0.93, 0.93};

double pointsToMm(double points) { return points / pointsPerMillimetre; }

std::string utf8(const std::string& cp437Text) { return utf8FromCp437(cp437Text); }

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number through one of the report's masks, without the blanks of its field.
std::string masked(std::string_view mask, double value) { return trimmed(formatUsing(mask, value)); }

// The zone table's quantities, in the order of the printed report's rows.
constexpr std::array<const char*, reportRowCount> rowLabels = {
    "Zone",
    "Hx [mm]",
    "Hm [mm]",
    "Durchsch. Messung [mm]",
    "Messung − c1 [mm]",
    "s = H²/R [mm]",
    "Längsaberration [mm]",
    "Queraberration [µm]",
    "Queraberration / Ro",
    "Winkel u [·10⁷]",
    "Ref.-Parabel [nm]",
    "Wellenfront [nm]",
    "Wellenfrontfehler [nm]",
    "Wellenfrontfehler [λ]",
};

struct DiagramPage {
  Diagram diagram;
  const char* title;
};

// The five diagrams under the names of the evaluation menu.
constexpr std::array<DiagramPage, 5> diagramPages{{
    {Diagram::intercept, "Schnittweite / Beugungsgrenze"},
    {Diagram::longitudinal, "Längsaberration / Beugungsgrenze"},
    {Diagram::transverse, "Queraberration / Beugungsgrenze"},
    {Diagram::wavefront, "Wellenfront"},
    {Diagram::wavefrontError, "Wellenfrontstörung"},
}};

// The legend rows of the diagram screens.
constexpr int firstLegendRow = 2;
constexpr int lastLegendRow = 4;

// One piece of a legend row: text of one colour.
struct LegendPiece {
  std::string text;  // UTF-8
  Colour colour;
};

Colour paletteColour(int number) {
  const Rgb& rgb = palette[static_cast<std::size_t>(number & 15)];
  return {rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0};
}

// The legend rows as the screen shows them, split where the colour changes.
// The key hint (the row with the two arrows) is for the screen only.
std::vector<std::vector<LegendPiece>> legendRows(const Surface& surface) {
  std::vector<std::vector<LegendPiece>> rows;
  for (int row = firstLegendRow; row <= lastLegendRow; ++row) {
    std::vector<LegendPiece> pieces;
    std::string run;
    int runColour = -1;
    bool hint = false;
    const auto flush = [&] {
      const std::string text = trimmed(run);
      if (!text.empty()) pieces.push_back({utf8(text), paletteColour(runColour)});
      run.clear();
    };
    for (int column = 1; column <= Surface::columns; ++column) {
      const TextCell& cell = surface.cell(row, column);
      if (!cell.written || cell.character == ' ') {
        if (!run.empty()) run += ' ';
        continue;
      }
      if (cell.character == arrowUpCode || cell.character == arrowDownCode) hint = true;
      if (cell.colour != runColour) {
        flush();
        runColour = cell.colour;
      }
      run += static_cast<char>(cell.character);
    }
    flush();
    if (!hint && !pieces.empty()) rows.push_back(std::move(pieces));
  }
  return rows;
}

struct DrawnDiagram {
  const DiagramPage* page;
  PngImage image;
  std::vector<std::vector<LegendPiece>> legend;
};

// The zone table as text cells: per row the label and the values of columns
// 0 … n (empty where the paper prints none), through the report's masks.
struct ZoneTable {
  int zoneCount = 0;
  std::vector<std::string> labels;
  std::vector<std::vector<std::string>> cells;  // [row][column 0 … n]
};

ZoneTable zoneTable(const TestRecord& record) {
  ZoneTable table;
  table.zoneCount = record.zoneCount;
  const auto& rows = reportRows();
  for (int index = 0; index < reportRowCount; ++index) {
    const ReportRow& row = rows[static_cast<std::size_t>(index)];
    table.labels.emplace_back(rowLabels[static_cast<std::size_t>(index)]);
    std::vector<std::string> cells(static_cast<std::size_t>(record.zoneCount) + 1);
    for (int k = row.paper.firstColumn; k <= record.zoneCount; ++k) {
      cells[static_cast<std::size_t>(k)] = trimmed(utf8(tableValueText(row, record, k)));
    }
    table.cells.push_back(std::move(cells));
  }
  return table;
}

// Column widths of the table at `size` points: the label column and each value
// column, in mm, each with its gap.
struct TableGeometry {
  double size = largestTableSize;
  double labelWidth = 0;
  std::vector<double> columnWidths;
  double width() const {
    double total = labelWidth;
    for (const double w : columnWidths) total += w;
    return total;
  }
};

TableGeometry tableGeometry(PdfDocument& document, const ZoneTable& table, double size) {
  TableGeometry geometry;
  geometry.size = size;
  const double gap = pointsToMm(size * tableGapEm);
  for (std::size_t row = 0; row < table.labels.size(); ++row) {
    const FontStyle style = row == 0 ? FontStyle::bold : FontStyle::regular;
    geometry.labelWidth = std::max(geometry.labelWidth, document.textWidth(table.labels[row], style, size));
  }
  geometry.columnWidths.assign(table.cells.front().size(), 0);
  for (std::size_t row = 0; row < table.cells.size(); ++row) {
    const FontStyle style = row == 0 ? FontStyle::bold : FontStyle::regular;
    for (std::size_t column = 0; column < table.cells[row].size(); ++column) {
      const std::string& cell = table.cells[row][column];
      if (cell.empty()) continue;
      geometry.columnWidths[column] =
          std::max(geometry.columnWidths[column], document.textWidth(cell, style, size) + gap);
    }
  }
  // A column without a value (edge 0 has none in the first rows) still keeps a gap.
  for (double& width : geometry.columnWidths) width = std::max(width, gap);
  return geometry;
}

// The table at the largest size that fits `available` mm, at most largestTableSize.
TableGeometry fittedTable(PdfDocument& document, const ZoneTable& table, double available) {
  const TableGeometry atLargest = tableGeometry(document, table, largestTableSize);
  if (atLargest.width() <= available) return atLargest;
  // Every width is proportional to the size.
  return tableGeometry(document, table, largestTableSize * available / atLargest.width());
}

double tableHeight(const TableGeometry& geometry, std::size_t rows) {
  return pointsToMm(geometry.size * tableRowFactor) * static_cast<double>(rows);
}

void drawTable(PdfDocument& document, const ZoneTable& table, const TableGeometry& geometry, PointMm topLeft) {
  const double pitch = pointsToMm(geometry.size * tableRowFactor);
  const double baselineOffset = pitch * 0.7;
  for (std::size_t row = 0; row < table.cells.size(); ++row) {
    const double top = topLeft.y + pitch * static_cast<double>(row);
    if (row % 2 == 1) document.fillRectangle({topLeft.x, top}, geometry.width(), pitch, shadedRow);
    const FontStyle style = row == 0 ? FontStyle::bold : FontStyle::regular;
    const double baseline = top + baselineOffset;
    document.text({topLeft.x, baseline}, table.labels[row], style, geometry.size);
    double right = topLeft.x + geometry.labelWidth;
    for (std::size_t column = 0; column < table.cells[row].size(); ++column) {
      right += geometry.columnWidths[column];
      const std::string& cell = table.cells[row][column];
      if (!cell.empty()) document.text({right, baseline}, cell, style, geometry.size, TextAlign::right);
    }
  }
  document.line({topLeft.x, topLeft.y + pitch}, {topLeft.x + geometry.width(), topLeft.y + pitch}, 0.2);
}

// "YYYY-MM-DD hh:mm" of the file's last change, in local time; "unbekannt"
// when it cannot be read.
std::string fileDate(const std::filesystem::path& file) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(file, error);
  if (error) return "unbekannt";
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t time = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
  if (!localtime_r(&time, &local)) return "unbekannt";
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &local);
  return text.data();
}

std::string nowText() {
  const std::time_t time = std::time(nullptr);
  std::tm local{};
  localtime_r(&time, &local);
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return text.data();
}

// λ/x for an RMS error in mm, with the nanometres.
std::string rmsText(double rms) {
  const double nm = rms * nanometresPerMillimetre;
  if (nm <= 0) return "0 nm";
  return fixedNumber(nm, 1) + " nm = λ/" + fixedNumber(testWavelengthNanometres / nm, 1);
}

struct Pair {
  std::string label;
  std::string value;
};

void drawPairs(PdfDocument& document, const std::vector<Pair>& pairs, double& y) {
  // Two columns of label and value.
  constexpr std::array<double, 2> labelX{margin, 110};
  constexpr double valueOffset = 36;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::size_t column = i % 2;
    document.text({labelX[column], y}, pairs[i].label, FontStyle::bold, textSize);
    document.text({labelX[column] + valueOffset, y}, pairs[i].value, FontStyle::regular, textSize);
    if (column == 1 || i + 1 == pairs.size()) y += headerLineStep;
  }
}

void drawFooter(PdfDocument& document, const std::string& section, const std::string& created, int page,
                int pages) {
  const double right = document.pageWidth() - margin;
  document.line({margin, footerBaseline - 3.5}, {right, footerBaseline - 3.5}, 0.15);
  document.text({margin, footerBaseline}, "Lumaret " + std::string(versionText), FontStyle::bold, footerSize);
  document.text({document.pageWidth() / 2, footerBaseline}, "Testprotokoll " + section + " · erstellt " + created,
                FontStyle::regular, footerSize, TextAlign::centre);
  document.text({right, footerBaseline}, "Seite " + std::to_string(page) + " von " + std::to_string(pages),
                FontStyle::regular, footerSize, TextAlign::right);
}

void drawDiagramBlock(PdfDocument& document, const DrawnDiagram& diagram, PointMm topLeft) {
  document.text({topLeft.x, topLeft.y}, diagram.page->title, FontStyle::bold, textSize);
  const PointMm imageTop{topLeft.x, topLeft.y + 1.8};
  document.image(diagram.image, imageTop, diagramWidth);
  double y = imageTop.y + diagramWidth * diagram.image.height / diagram.image.width + 3.6;
  constexpr double swatch = 2.2;
  for (const std::vector<LegendPiece>& row : diagram.legend) {
    double x = topLeft.x;
    for (const LegendPiece& piece : row) {
      document.fillRectangle({x, y - swatch}, swatch, swatch, piece.colour);
      document.strokeRectangle({x, y - swatch}, swatch, swatch, 0.1);
      x += swatch + 1;
      document.text({x, y}, piece.text, FontStyle::regular, legendSize);
      x += document.textWidth(piece.text, FontStyle::regular, legendSize) + 3;
    }
    y += 3.3;
  }
}

// The spread of the figures from the single readings, as a small table: the
// evaluation of their means and, for each method, the median with its 5 % to
// 95 % range. Returns the y below it.
double drawSpread(PdfDocument& document, const TestRecord& record, const ReadingSpread& spread,
                  const SpreadSettings& settings, double y) {
  const SingleReadings& readings = record.singleReadings;
  document.text({margin, y}, "Streuung der Figuren", FontStyle::bold, headingSize);
  y += headerLineStep;
  const std::string counts = std::to_string(readings.diameterCount) + " Durchmesser × " +
                             std::to_string(readings.measurementsPerZone) + " Messungen je Zone";
  if (!spread.hasScatter) {
    document.text({margin, y}, "Keine Streuung: " + counts + ", also nur ein Messwert je Zone.", FontStyle::regular,
                  textSize);
    return y + headerLineStep + 2;
  }
  y = document.paragraph({margin, y},
                         counts + "; je " + std::to_string(settings.draws) + " Ziehungen, Startwert " +
                             std::to_string(settings.seed) +
                             ". Monte Carlo: jeder Zonenmittelwert normalverteilt mit seinem Standardfehler; "
                             "Bootstrap: die Messreihen mit Zurücklegen gezogen. Jede Auswertung gleicht c1 neu "
                             "ab, wie das Einlesen.",
                         FontStyle::regular, footerSize, PdfDocument::a4Width - 2 * margin, 3.2) + 1.5;

  struct Row {
    const char* label;
    double factor;
    std::string (*cell)(double);
    double SpreadFigures<double>::*nominal;
    SpreadRange SpreadFigures<SpreadRange>::*range;
  };
  const auto millimetres = [](double v) { return fixedNumber(v, 3); };
  const auto nanometres = [](double v) { return fixedNumber(v, 1); };
  const auto ratio = [](double v) { return fixedNumber(v, 3); };
  const auto figure = [](double v) { return inverseFigureText(v); };
  const Row rows[] = {
      {"c1 [mm]", 1, millimetres, &SpreadFigures<double>::c1, &SpreadFigures<SpreadRange>::c1},
      {"Spitze-Tal [λ]", 1, figure, &SpreadFigures<double>::peakToValley, &SpreadFigures<SpreadRange>::peakToValley},
      {"RMS (Bericht) [nm]", nanometresPerMillimetre, nanometres, &SpreadFigures<double>::rmsReport,
       &SpreadFigures<SpreadRange>::rmsReport},
      {"RMS (kl. Quadrate) [nm]", nanometresPerMillimetre, nanometres, &SpreadFigures<double>::rmsLeastSquares,
       &SpreadFigures<SpreadRange>::rmsLeastSquares},
      {"Strehl", 1, ratio, &SpreadFigures<double>::strehl, &SpreadFigures<SpreadRange>::strehl},
  };
  // Where the three columns end, from the left margin.
  constexpr double meansRight = 58;
  constexpr double monteCarloRight = 122;
  constexpr double bootstrapRight = 180;
  document.text({margin + meansRight, y}, "Mittelwerte", FontStyle::bold, legendSize, TextAlign::right);
  document.text({margin + monteCarloRight, y}, "Monte Carlo: Median (5 – 95 %)", FontStyle::bold, legendSize,
                TextAlign::right);
  document.text({margin + bootstrapRight, y}, "Bootstrap: Median (5 – 95 %)", FontStyle::bold, legendSize,
                TextAlign::right);
  y += 3.8;
  for (const Row& row : rows) {
    const auto shown = [&](double v) { return row.cell(v * row.factor); };
    const auto range = [&](const SpreadMethod& method) {
      const SpreadRange& r = method.ranges.*(row.range);
      return shown(r.median) + " (" + shown(r.low) + " – " + shown(r.high) + ")";
    };
    document.text({margin, y}, row.label, FontStyle::regular, legendSize);
    document.text({margin + meansRight, y}, shown(spread.nominal.*(row.nominal)), FontStyle::regular, legendSize,
                  TextAlign::right);
    document.text({margin + monteCarloRight, y}, range(spread.monteCarlo), FontStyle::regular, legendSize,
                  TextAlign::right);
    document.text({margin + bootstrapRight, y}, range(spread.bootstrap), FontStyle::regular, legendSize,
                  TextAlign::right);
    y += 3.6;
  }
  return y + 3;
}

}  // namespace

TestProtocol::TestProtocol(const std::filesystem::path& target, const std::string& created)
    : document_(target,
                PdfMetadata{"Lumaret-Testprotokoll", "Foucault-Test eines Teleskopspiegels",
                            created.empty() ? "" : created.substr(0, 10) + "T" + created.substr(11)}),
      created_(created.empty() ? nowText() : created) {
  created_ = created_.substr(0, 16);
}

void TestProtocol::add(const std::filesystem::path& file, BatchTest& test) {
  const TestRecord& record = test.record();
  const std::string name = utf8(record.fileName);
  const ZoneTable table = zoneTable(record);
  const WavefrontStatistics statistics = wavefrontStatistics(record);

  // The diagrams first: drawing them runs the evaluation again, which keeps
  // the c1 in force, so the numbers above are those of the drawings too.
  std::vector<DrawnDiagram> diagrams;
  for (const DiagramPage& page : diagramPages) {
    PngImage image = drawDiagram(test, page.diagram, 1);
    diagrams.push_back({&page, std::move(image), legendRows(test.session().console.surface())});
  }

  // The spread only for a test whose single readings were loaded with it.
  // Everything that can fail is done before the section's first page, so a
  // test that fails leaves no part of a section in the document.
  const SpreadSettings spreadSettings;
  std::optional<ReadingSpread> spread;
  if (!record.singleReadings.empty()) {
    try {
      spread = readingSpread(record, spreadSettings);
    } catch (const std::invalid_argument& error) {
      throw BatchFileError(tr("spread: ") + std::string(error.what()));
    } catch (const ConsoleError& error) {
      throw BatchFileError(tr("spread: ") + consoleErrorText(error));
    }
  }

  // Where the zone table goes: on the first page when it fits there readably.
  const double portraitWidth = PdfDocument::a4Width - 2 * margin;
  const double landscapeWidth = PdfDocument::a4Height - 2 * margin;
  TableGeometry geometry = fittedTable(document_, table, portraitWidth);
  const bool landscapeTable = geometry.size < smallestPortraitTableSize;
  if (landscapeTable) geometry = fittedTable(document_, table, landscapeWidth);
  const int pages = landscapeTable ? 3 : 2;
  int page = 1;

  document_.beginPage(PageOrientation::portrait);
  document_.outline(name + " – " + utf8(record.remark));
  double y = 22;
  document_.text({margin, y}, "Testprotokoll", FontStyle::bold, titleSize);
  document_.text({PdfDocument::a4Width - margin, y}, name, FontStyle::bold, titleSize, TextAlign::right);
  y += 7;
  // A long remark takes as many lines as it needs.
  y = document_.paragraph({margin, y}, utf8(record.remark), FontStyle::regular, headingSize,
                          PdfDocument::a4Width - 2 * margin, 4.8) + 2.2;

  const double f = record.focalLength;
  const double d = record.aperture;
  drawPairs(document_,
            {{"Datei", file.filename().string()},
             {"Datum der Datei", fileDate(file)},
             {"Öffnung D", shortestNumber(d) + " mm"},
             {"Brennweite f", shortestNumber(f) + " mm"},
             {"Krümmungsradius", "R = 2f = " + shortestNumber(2 * f) + " mm"},
             {"Öffnungsverhältnis", "f/D = " + masked("##.##", f / d)},
             {"Lichtquelle", utf8(record.lightSource)},
             {"Zonen", std::to_string(record.zoneCount) + ", Innengrenze der 1. Zone " +
                           shortestNumber(record.zoneEdge[0]) + " mm"},
             {"Beugungsgrenze", "Ro = " + masked("##.##", record.airyRadius) + " µm"}},
            y);
  y += 3;
  document_.text({margin, y}, "Ergebnis", FontStyle::bold, headingSize);
  y += headerLineStep + 0.5;
  const std::string figure = record.wavefrontErrorMeasurable
                                 ? "1/" + masked("###.##", std::fabs(record.wavefrontFigure)) + " λ (λ = 560 nm)"
                                 : "nicht messbar (< 0.001 nm)";
  drawPairs(document_,
            {{"c1", masked("##.##", record.c1) + " mm"},
             {"Spitze-Tal (P-V)", figure},
             {"RMS (Bericht)", rmsText(statistics.rmsReport)},
             {"RMS (kl. Quadrate)", rmsText(statistics.rmsLeastSquares)},
             {"Strehl", fixedNumber(statistics.strehl, 3)}},
            y);
  document_.text({margin, y}, "RMS gegen die Referenzparabel des Berichts und gegen die Parabel kleinster "
                               "Quadrate; Strehl-Verhältnis aus der zweiten.",
                 FontStyle::regular, footerSize);
  y += 7;

  if (spread) y = drawSpread(document_, record, *spread, spreadSettings, y);

  const auto tableHeading = [&](double at) {
    document_.text({margin, at}, "Zonentabelle", FontStyle::bold, headingSize);
    document_.text({margin, at + headerLineStep},
                   "Die Zahlen des gedruckten Testberichts; die erste Spalte der vier Wellenfrontzeilen gilt "
                   "für die Innengrenze der 1. Zone.",
                   FontStyle::regular, footerSize);
    return at + headerLineStep + 2.5;
  };
  if (!landscapeTable) {
    y = tableHeading(y);
    drawTable(document_, table, geometry, {margin, y});
    y += tableHeight(geometry, table.cells.size());
  }
  drawFooter(document_, name, created_, page++, pages);

  if (landscapeTable) {
    document_.beginPage(PageOrientation::landscape);
    const double top = tableHeading(22);
    drawTable(document_, table, geometry, {margin, top});
    drawFooter(document_, name, created_, page++, pages);
  }

  document_.beginPage(PageOrientation::portrait);
  document_.text({margin, 15}, "Diagramme " + name + " (wie auf dem Bildschirm, c1 = " + masked("##.##", record.c1) +
                                   " mm)",
                 FontStyle::bold, headingSize);
  for (std::size_t i = 0; i < diagrams.size(); ++i) {
    const double x = margin + static_cast<double>(i % 2) * (diagramWidth + diagramGap);
    const double top = diagramTop + static_cast<double>(i / 2) * diagramPitch;
    drawDiagramBlock(document_, diagrams[i], {x, top});
  }
  drawFooter(document_, name, created_, page++, pages);
  document_.endPage();
  ++sections_;
}

void TestProtocol::finish() { document_.finish(); }

}  // namespace lumaret
