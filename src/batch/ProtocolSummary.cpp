// The first pages of a test's section in the test record: the header of the
// test, its result, the spread of its single readings and the zone table.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/Messages.h"
#include "base/ScreenText.h"
#include "base/Units.h"
#include "batch/ProtocolPage.h"
#include "batch/ProtocolText.h"
#include "batch/SpreadReport.h"
#include "batch/TestDate.h"
#include "documents/DocumentText.h"
#include "evaluation/ReadingSpread.h"
#include "evaluation/WavefrontStatistics.h"
#include "reports/ReportLayout.h"

namespace lumaret {

namespace {

using namespace protocol;

constexpr PageFrame frame = protocolFrame;
constexpr TypeSizes type = protocolType;

// The first page, from the top of its body down.
constexpr double titleRise = 7;         // the title's baseline below the body's top
constexpr double remarkStep = 7;        // from the title to the remark
constexpr double afterRemark = 2.2;
constexpr double beforeResult = 3;      // above the heading "Ergebnis"
constexpr double afterHeading = 0.5;    // below a heading, beyond its line step
constexpr double afterResultNote = 7;   // below the note on the RMS
// Pairs of label and value stand in two columns, the second this far from the
// left margin; a value begins this far after the widest label of its column.
constexpr double secondPairColumn = 95;
constexpr double labelGap = 3;

// The spread of the figures: where its three columns end, from the left margin.
constexpr double spreadMeansRight = 58;
constexpr double spreadMonteCarloRight = 122;
constexpr double spreadBootstrapRight = 180;
constexpr double spreadNoteStep = 3.2;
constexpr double spreadHeadStep = 3.8;
constexpr double spreadRowStep = 3.6;
constexpr double spreadLegendSize = 7.5;  // pt

// The zone table takes the largest size up to this at which its widest row
// fits the page; below the smallest portrait size it gets a landscape page.
constexpr double largestTableSize = 9;
constexpr double smallestPortraitTableSize = 6.5;
constexpr double tableRowFactor = 1.5;       // row pitch per type size
constexpr double tableGapEm = 0.9;           // between columns, in type sizes
constexpr double tableBaselineShare = 0.7;   // of the row pitch, the baseline's depth
constexpr double tableHeadingRise = 7;       // the heading's baseline below the body's top (landscape page)
constexpr double afterTableNote = 2.5;
constexpr double tableRuleWidth = 0.2;
constexpr Colour shadedRow{0.93, 0.93, 0.93};

// The zone table's quantities, in the order of the printed report's rows.
constexpr std::array<const char*, reportRowCount> rowLabels = {
    documentTextLater("Zone"),
    documentTextLater("Hx [mm]"),
    documentTextLater("Hm [mm]"),
    documentTextLater("Durchsch. Messung [mm]"),
    documentTextLater("Messung − c1 [mm]"),
    documentTextLater("s = H²/R [mm]"),
    documentTextLater("Längsaberration [mm]"),
    documentTextLater("Queraberration [µm]"),
    documentTextLater("Queraberration / Ro"),
    documentTextLater("Winkel u [·10⁷]"),
    documentTextLater("Ref.-Parabel [nm]"),
    documentTextLater("Wellenfront [nm]"),
    documentTextLater("Wellenfrontfehler [nm]"),
    documentTextLater("Wellenfrontfehler [λ]"),
};

// ---- Gathering --------------------------------------------------------------

// The zone table as text cells: per row the label and the values of columns
// 0 … n (empty where the paper prints none), through the report's masks.
struct ZoneTable {
  std::vector<std::string> labels;
  std::vector<std::vector<std::string>> cells;  // [row][column 0 … n]
};

ZoneTable zoneTable(const TestRecord& record, const Evaluation& evaluation) {
  ZoneTable table;
  const auto& rows = reportRows();
  for (int index = 0; index < reportRowCount; ++index) {
    const ReportRow& row = rows[static_cast<std::size_t>(index)];
    table.labels.emplace_back(documentText(rowLabels[static_cast<std::size_t>(index)]));
    std::vector<std::string> cells(static_cast<std::size_t>(record.zoneCount) + 1);
    for (int k = row.paper.firstColumn; k <= record.zoneCount; ++k) {
      cells[static_cast<std::size_t>(k)] = trimmed(utf8(tableValueText(row, record, evaluation, k)));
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
  double pitch() const { return pointsToMm(size * tableRowFactor); }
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

// What the first page shows, gathered from the evaluated test.
struct Summary {
  std::string name;
  std::string remark;
  std::vector<Pair> header;
  std::vector<Pair> result;
  std::optional<ReadingSpread> spread;
  std::vector<std::string> spreadNotes;
  SpreadSettings spreadSettings;
  int diameterCount = 0;
  int measurementsPerZone = 0;
  ZoneTable table;
  TableGeometry geometry;
  bool landscapeTable = false;
};

Summary gatherSummary(const ProtocolSubject& subject) {
  const TestRecord& record = subject.test.record();
  const Evaluation& evaluation = subject.test.evaluation();
  Summary summary;
  summary.name = subject.name;
  summary.remark = utf8(record.remark);
  const double f = record.focalLength;
  const double d = record.aperture;
  summary.header = {{documentText("Datei"), subject.file.filename().string()},
                    {documentText("Datum der Datei"), testDate(subject.file)},
                    {documentText("Öffnung D"), shortestNumber(d) + " mm"},
                    {documentText("Brennweite f"), shortestNumber(f) + " mm"},
                    {documentText("Krümmungsradius"), "R = 2f = " + shortestNumber(2 * f) + " mm"},
                    {documentText("Öffnungsverhältnis"), "f/D = " + masked("##.##", f / d)},
                    {documentText("Lichtquelle"), utf8(lightSourceText(record.lightSource))},
                    {documentText("Zonen"), substitute(documentText("%s, Innengrenze der 1. Zone %s mm"),
                                                       {std::to_string(record.zoneCount),
                                                        shortestNumber(record.zoneEdge[0])})},
                    {documentText("Beugungsgrenze"), "Ro = " + masked("##.##", evaluation.airyRadius) + " µm"}};
  const WavefrontStatistics statistics = wavefrontStatisticsWherePossible(record, evaluation);
  // Zone edges that allow no RMS and Strehl: those lines say why instead.
  const EdgeFault fault = edgeFault(record);
  const auto statisticText = [&](const auto& text) {
    return fault == EdgeFault::none ? text() : substitute(documentText("keine Zahl: %s"), {edgeFaultText(fault)});
  };
  const std::string figure = evaluation.wavefrontErrorMeasurable
                                 ? "1/" + masked("###.##", std::fabs(evaluation.wavefrontFigure)) + " λ (λ = 560 nm)"
                                 : documentText("nicht messbar (< 0.001 nm)");
  summary.result = {{"c1", masked("##.##", evaluation.c1) + " mm"},
                    {documentText("Spitze-Tal (P-V)"), figure},
                    {documentText("RMS (Bericht)"), statisticText([&] { return rmsText(statistics.rmsReport); })},
                    {documentText("RMS (kl. Quadrate)"),
                     statisticText([&] { return rmsText(statistics.rmsLeastSquares); })},
                    {"Strehl", statisticText([&] { return fixedNumber(statistics.strehl, 3); })}};

  // The spread only for a test whose single readings were loaded with it.
  if (!record.singleReadings.empty()) {
    summary.diameterCount = record.singleReadings.diameterCount;
    summary.measurementsPerZone = record.singleReadings.measurementsPerZone;
    try {
      SpreadSettings settings = summary.spreadSettings;
      settings.keepMeans = &subject.meanDraws;
      summary.spread = readingSpread(record, settings);
      summary.spreadNotes = spreadNotes(*summary.spread);
    } catch (const std::invalid_argument& error) {
      throw BatchFileError(tr("spread: ") + std::string(error.what()));
    } catch (const ConsoleError& error) {
      throw BatchFileError(tr("spread: ") + consoleErrorText(error));
    }
  }

  // Where the zone table goes: on the first page when it fits there readably.
  summary.table = zoneTable(record, evaluation);
  const PageBox portrait = frame.body(PdfDocument::a4Width, PdfDocument::a4Height);
  const PageBox landscape = frame.body(PdfDocument::a4Height, PdfDocument::a4Width);
  summary.geometry = fittedTable(subject.document, summary.table, portrait.width());
  summary.landscapeTable = summary.geometry.size < smallestPortraitTableSize;
  if (summary.landscapeTable) summary.geometry = fittedTable(subject.document, summary.table, landscape.width());
  return summary;
}

// ---- Drawing ----------------------------------------------------------------

// Two columns of label and value; a value too long for its column is broken
// into lines there. Returns the baseline below the pairs.
double drawPairs(PdfDocument& document, const PageBox& body, const std::vector<Pair>& pairs, double y) {
  const std::array<double, 2> labelX{body.left, body.left + secondPairColumn};
  const std::array<double, 2> columnEnd{labelX[1] - labelGap, body.right};
  std::array<double, 2> valueX{};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::size_t column = i % 2;
    valueX[column] = std::max(valueX[column], labelX[column] + labelGap +
                                                  document.textWidth(pairs[i].label, FontStyle::bold, type.text));
  }
  double rowBottom = y;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const std::size_t column = i % 2;
    document.text({labelX[column], y}, pairs[i].label, FontStyle::bold, type.text);
    const double below = document.paragraph({valueX[column], y}, pairs[i].value, FontStyle::regular, type.text,
                                            columnEnd[column] - valueX[column], type.lineStep);
    rowBottom = std::max(rowBottom, below);
    if (column == 1 || i + 1 == pairs.size()) {
      y = rowBottom;
      rowBottom = y;
    }
  }
  return y;
}

void drawTable(PdfDocument& document, const ZoneTable& table, const TableGeometry& geometry, PointMm topLeft) {
  const double pitch = geometry.pitch();
  const double baselineOffset = pitch * tableBaselineShare;
  for (std::size_t row = 0; row < table.cells.size(); ++row) {
    const double top = topLeft.y + pitch * static_cast<double>(row);
    if (row % 2 == 1) document.fillRectangle({topLeft.x, top}, geometry.width(), pitch, shadedRow);
    const FontStyle style = row == 0 ? FontStyle::bold : FontStyle::regular;
    // The row's label and cells as one row of texts.
    std::vector<PdfDocument::PlacedText> texts{{topLeft.x, table.labels[row]}};
    double right = topLeft.x + geometry.labelWidth;
    for (std::size_t column = 0; column < table.cells[row].size(); ++column) {
      right += geometry.columnWidths[column];
      texts.push_back({right, table.cells[row][column], TextAlign::right});
    }
    document.textRow(top + baselineOffset, texts, style, geometry.size);
  }
  document.line({topLeft.x, topLeft.y + pitch}, {topLeft.x + geometry.width(), topLeft.y + pitch}, tableRuleWidth);
}

// The heading of the zone table with its note; returns the top of the table.
double drawTableHeading(PdfDocument& document, const PageBox& body, double y) {
  document.text({body.left, y}, documentText("Zonentabelle"), FontStyle::bold, type.heading);
  document.paragraph({body.left, y + type.lineStep},
                     documentText("Die Zahlen des gedruckten Testberichts; die erste Spalte der vier "
                                  "Wellenfrontzeilen gilt für die Innengrenze der 1. Zone."),
                     FontStyle::regular, type.small, body.width(), spreadNoteStep);
  return y + type.lineStep + afterTableNote;
}

// What the draws of a method that gave no result leave out, or nothing when
// every draw gave one.
std::string failedDrawsText(const char* method, const SpreadMethod& draws) {
  if (draws.failedDraws >= draws.draws) {
    return substitute(documentText("%s: keine der Ziehungen gab ein Ergebnis (jede Auswertung lief über), daher "
                                   "keine Zahlen."),
                      {method});
  }
  if (draws.failedDraws > 0) {
    return substitute(documentText("%s: %s Ziehungen ohne Ergebnis (%s) ausgelassen."),
                      {method, std::to_string(draws.failedDraws), overflowText()});
  }
  return {};
}

// The spread of the figures from the single readings, as a small table: the
// evaluation of their means and, for each method, the median with its 5 % to
// 95 % range. Returns the y below it.
double drawSpread(PdfDocument& document, const PageBox& body, const Summary& summary, double y) {
  const ReadingSpread& spread = *summary.spread;
  document.text({body.left, y}, documentText("Streuung der Figuren"), FontStyle::bold, type.heading);
  y += type.lineStep;
  const std::string counts = substitute(documentText("%s Durchmesser × %s Messungen je Zone"),
                                        {std::to_string(summary.diameterCount),
                                         std::to_string(summary.measurementsPerZone)});
  if (!spread.hasScatter) {
    document.text({body.left, y}, substitute(documentText("Keine Streuung: %s, also nur ein Messwert je Zone."), {counts}),
                  FontStyle::regular, type.text);
    return y + type.lineStep + 2;
  }
  const ScatterModel& model = spread.model;
  const std::string method = substitute(
      documentText("%s; je %s Ziehungen, Startwert %s. Monte Carlo: die Streuung eines Messwerts aus den Resten nach "
                   "Abzug des Versatzes jeder Messreihe (%s mm, %s Freiheitsgrade), mit ihrer Unsicherheit gezogen "
                   "(Student-t), die Zonenmittelwerte normalverteilt%s. Jede Auswertung gleicht c1 neu ab, wie das "
                   "Einlesen."),
      {counts, std::to_string(summary.spreadSettings.draws), std::to_string(summary.spreadSettings.seed),
       fixedNumber(model.pooledScatter, 4), fixedNumber(model.degreesOfFreedom, 0),
       bootstrapShown(spread) ? documentText("; Bootstrap: die Messreihen jedes Durchmessers mit Zurücklegen gezogen")
                              : std::string()});
  y = document.paragraph({body.left, y}, method, FontStyle::regular, type.small, body.width(), spreadNoteStep);
  const bool bootstrap = bootstrapShown(spread);
  for (const std::string& failed : {failedDrawsText("Monte Carlo", spread.monteCarlo),
                                    bootstrap ? failedDrawsText("Bootstrap", spread.bootstrap) : std::string()}) {
    if (failed.empty()) continue;
    y = document.paragraph({body.left, y}, failed, FontStyle::regular, type.small, body.width(), spreadNoteStep);
  }
  for (const std::string& note : summary.spreadNotes) {
    y = document.paragraph({body.left, y}, documentText("Hinweis: ") + note, FontStyle::regular, type.small, body.width(),
                           spreadNoteStep);
  }
  y += 1.5;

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
      {documentTextLater("Spitze-Tal [λ]"), 1, figure, &SpreadFigures<double>::peakToValley, &SpreadFigures<SpreadRange>::peakToValley},
      {documentTextLater("RMS (Bericht) [nm]"), nanometresPerMillimetre, nanometres, &SpreadFigures<double>::rmsReport,
       &SpreadFigures<SpreadRange>::rmsReport},
      {documentTextLater("RMS (kl. Quadrate) [nm]"), nanometresPerMillimetre, nanometres, &SpreadFigures<double>::rmsLeastSquares,
       &SpreadFigures<SpreadRange>::rmsLeastSquares},
      {"Strehl", 1, ratio, &SpreadFigures<double>::strehl, &SpreadFigures<SpreadRange>::strehl},
  };
  const double left = body.left;
  document.text({left + spreadMeansRight, y}, documentText("Mittelwerte"), FontStyle::bold, spreadLegendSize, TextAlign::right);
  document.text({left + spreadMonteCarloRight, y}, documentText("Monte Carlo: Median (5 – 95 %)"), FontStyle::bold,
                spreadLegendSize, TextAlign::right);
  if (bootstrap) {
    document.text({left + spreadBootstrapRight, y}, documentText("Bootstrap: Median (5 – 95 %)"), FontStyle::bold,
                  spreadLegendSize, TextAlign::right);
  }
  y += spreadHeadStep;
  for (const Row& row : rows) {
    // No number (a figure the zone edges do not allow) shows as "-", and so
    // do the ranges of a method none of whose draws gave a result.
    const auto shown = [&](double v) { return std::isfinite(v) ? row.cell(v * row.factor) : std::string("-"); };
    const auto range = [&](const SpreadMethod& drawn) {
      const SpreadRange& r = drawn.ranges.*(row.range);
      if (drawn.failedDraws >= drawn.draws || !std::isfinite(r.median)) return std::string("-");
      return shown(r.median) + " (" + shown(r.low) + " – " + shown(r.high) + ")";
    };
    document.text({left, y}, documentText(row.label), FontStyle::regular, spreadLegendSize);
    document.text({left + spreadMeansRight, y}, shown(spread.nominal.*(row.nominal)), FontStyle::regular,
                  spreadLegendSize, TextAlign::right);
    document.text({left + spreadMonteCarloRight, y}, range(spread.monteCarlo), FontStyle::regular,
                  spreadLegendSize, TextAlign::right);
    if (bootstrap) {
      document.text({left + spreadBootstrapRight, y}, range(spread.bootstrap), FontStyle::regular,
                    spreadLegendSize, TextAlign::right);
    }
    y += spreadRowStep;
  }
  return y + 3;
}

// The first page: title, remark, the header pairs, the result, the spread and,
// where it fits, the zone table.
class SummaryPage : public ProtocolPage {
 public:
  explicit SummaryPage(std::shared_ptr<const Summary> summary) : summary_(std::move(summary)) {}

  void draw(PdfDocument& document, const PageBox& body) const override {
    const Summary& s = *summary_;
    document.outline(s.name + " – " + s.remark);
    double y = body.top + titleRise;
    document.text({body.left, y}, documentText("Testprotokoll"), FontStyle::bold, type.title);
    document.text({body.right, y}, s.name, FontStyle::bold, type.title, TextAlign::right);
    y += remarkStep;
    // A long remark takes as many lines as it needs.
    y = document.paragraph({body.left, y}, s.remark, FontStyle::regular, type.heading, body.width(),
                           type.lineStep) +
        afterRemark;
    y = drawPairs(document, body, s.header, y);
    y += beforeResult;
    document.text({body.left, y}, documentText("Ergebnis"), FontStyle::bold, type.heading);
    y += type.lineStep + afterHeading;
    y = drawPairs(document, body, s.result, y);
    y = document.paragraph({body.left, y},
                           documentText("RMS gegen die Referenzparabel des Berichts und gegen die Parabel "
                                        "kleinster Quadrate; Strehl-Verhältnis aus der zweiten."),
                           FontStyle::regular, type.small, body.width(), spreadNoteStep) -
        spreadNoteStep + afterResultNote;
    if (s.spread) y = drawSpread(document, body, s, y);
    if (!s.landscapeTable) {
      y = drawTableHeading(document, body, y);
      drawTable(document, s.table, s.geometry, {body.left, y});
    }
  }

 private:
  std::shared_ptr<const Summary> summary_;
};

// The zone table on a landscape page of its own, for a test of many zones.
class ZoneTablePage : public ProtocolPage {
 public:
  explicit ZoneTablePage(std::shared_ptr<const Summary> summary) : summary_(std::move(summary)) {}

  PageOrientation orientation() const override { return PageOrientation::landscape; }
  void draw(PdfDocument& document, const PageBox& body) const override {
    const double top = drawTableHeading(document, body, body.top + tableHeadingRise);
    drawTable(document, summary_->table, summary_->geometry, {body.left, top});
  }

 private:
  std::shared_ptr<const Summary> summary_;
};

}  // namespace

void addSummaryPages(const ProtocolSubject& subject, ProtocolPages& pages) {
  const auto summary = std::make_shared<const Summary>(gatherSummary(subject));
  pages.push_back(std::make_unique<SummaryPage>(summary));
  if (summary->landscapeTable) pages.push_back(std::make_unique<ZoneTablePage>(summary));
}

}  // namespace lumaret
