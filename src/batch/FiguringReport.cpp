/*
 * Renders figuring results and the history of a mirror's tests as a table for people, as CSV or as
 * JSON. The text form passes its German words through the document translation and rounds its
 * numbers, while CSV and JSON use fixed keys and exact numbers. These two share lists of key and
 * value pairs, built once per test, edge or history entry, and differ only in how a pair is quoted
 * and how a missing value looks. Nothing is computed beyond unit conversion, the reciprocal of the
 * figure and the differences between successive history entries.
 */
#include "batch/FiguringReport.h"

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "base/Messages.h"
#include "base/Units.h"
#include "batch/TableText.h"
#include "documents/DocumentText.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// Surface, removal and residual are held in millimetres: 0.00005 mm is shown as 50 nm.
double nanometres(double mm) { return mm * nanometresPerMillimetre; }

// One value of CSV and JSON: a number as its exact text, a text, or nothing
// (empty in CSV, null in JSON).
struct Field {
  std::string key;
  std::optional<std::string> value;
  bool isText = false;
};
using Fields = std::vector<Field>;

std::optional<std::string> number(double value) {
  // Infinity and NaN have no form in JSON, so they become a missing value: null there, an empty
  // field in CSV.
  if (!std::isfinite(value)) return std::nullopt;
  return exactNumber(value);
}

std::optional<std::string> optionalNumber(const std::optional<double>& value) {
  return value ? number(*value) : std::nullopt;
}

Field textField(std::string key, std::string value) { return {std::move(key), std::move(value), true}; }

// "3 (r = 45.0 mm), 7 (r = 105.0 mm)", or "-" for none.
std::string highZonesText(const Figuring& figuring) {
  std::string text;
  for (std::size_t k = 0; k < figuring.edges.size(); ++k) {
    // k counts edges, not zones; zoneOfEdge translates it, so the numbers agree with those in the
    // JSON list of high zones.
    if (!figuring.edges[k].high) continue;
    if (!text.empty()) text += ", ";
    text += substitute(documentText("%s (r = %s mm)"), {std::to_string(Figuring::zoneOfEdge(static_cast<int>(k))),
                                                        fixedNumber(figuring.edges[k].radius, 1)});
  }
  return text.empty() ? "-" : text;
}

std::string rangeText(const std::optional<FiguringRange>& range, int decimals, const char* unit) {
  // A missing range gives an empty string, so callers can append the result unconditionally. The
  // unit follows the upper bound only, and the leading spaces set the range off from the value
  // before it.
  if (!range) return "";
  return "   5–95 %: " + fixedNumber(range->low, decimals) + " … " + fixedNumber(range->high, decimals) + unit;
}

// The light source in the output's language; a text the data entry does not
// give is shown as the file holds it.
std::string lightSourceWords(const std::string& stored) {
  if (stored == "bewegt") return documentText("bewegt");
  if (stored == "fest") return documentText("fest");
  return stored;
}

// The labels of a test's figures stand in a column this wide, the values after it.
constexpr std::size_t labelColumns = 22;

// Callers mark the label with documentTextLater and the translation happens here, so a label must
// be passed as its German key and not translated beforehand. With the indent of two, values begin
// after 24 columns.
std::string labelled(const char* german, const std::string& value) {
  return "  " + padRight(documentText(german), labelColumns) + value + "\n";
}

// The widths of the zone edges' table's columns; its headings are narrower
// in every language ("column": shorter than the test record's words).
constexpr std::array<std::size_t, 5> edgeColumns{6, 9, 13, 13, 11};

std::array<std::string, 5> edgeHeadings() {
  return {documentText("Grenze"), documentText("r [mm]"), documentTextIn("column", "Fläche [nm]"),
          documentTextIn("column", "Abtrag [nm]"), documentTextIn("column", "Rest [nm]")};
}

std::string text(std::span<const FiguringEntry> entries) {
  std::string out;
  for (const FiguringEntry& entry : entries) {
    const Figuring& figuring = entry.figuring;
    // Needs largestResidualEdge to be a valid index, hence at least one edge per entry; nothing
    // here checks it.
    const FiguringEdge& largest = figuring.edges[static_cast<std::size_t>(figuring.largestResidualEdge)];
    // The blank line goes before every test but the first, so the output neither begins nor ends
    // with one.
    if (!out.empty()) out += "\n";
    out += entry.file + "  (" +
           substitute(documentText("%s, Lichtquelle %s"), {entry.date, lightSourceWords(entry.lightSource)}) + ")\n";
    out += labelled(documentTextLater("Konische Konstante K"),
                    fixedNumber(figuring.conicConstant, 4) + rangeText(figuring.conicConstantRange, 4, ""));
    out += labelled(documentTextLater("Korrektur"),
                    substitute(documentText("%s % von K = %s"),
                               {fixedNumber(figuring.correction, 1), shortestNumber(figuring.target)}) +
                        rangeText(figuring.correctionRange, 1, " %"));
    out += labelled(documentTextLater("Befund"), verdictText(figuring.verdict));
    out += labelled(documentTextLater("Hohe Zonen"), highZonesText(figuring));
    out += labelled(documentTextLater("Größter Rest"),
                    substitute(documentText("Zone %s, r = %s mm: %s nm"),
                               {std::to_string(Figuring::zoneOfEdge(figuring.largestResidualEdge)),
                                fixedNumber(largest.radius, 1), fixedNumber(nanometres(largest.residual), 1)}));
    out += "\n  ";
    const std::array<std::string, 5> headings = edgeHeadings();
    // Headings and cells are padded by the same widths, and both lines start with the same two
    // spaces, which keeps the columns aligned.
    for (std::size_t c = 0; c < headings.size(); ++c) out += padLeft(headings[c], edgeColumns[c]);
    out += "\n";
    const std::string high = documentText("hoch");
    for (std::size_t k = 0; k < figuring.edges.size(); ++k) {
      const FiguringEdge& edge = figuring.edges[k];
      const std::array<std::string, 5> cells{std::to_string(k), fixedNumber(edge.radius, 1),
                                             fixedNumber(nanometres(edge.surface), 1),
                                             fixedNumber(nanometres(edge.removal), 1),
                                             fixedNumber(nanometres(edge.residual), 1)};
      out += "  ";
      for (std::size_t c = 0; c < cells.size(); ++c) out += padLeft(cells[c], edgeColumns[c]);
      // The mark for a high edge stands behind the last column and has no heading of its own. Rows
      // without it end right after the residual.
      out += (edge.high ? "  " + high : "") + "\n";
    }
  }
  return out;
}

// The figures of a test, as CSV and JSON name them; the ranges only where the
// test has them.
Fields testFields(const FiguringEntry& entry, bool ranges) {
  const Figuring& figuring = entry.figuring;
  const FiguringEdge& largest = figuring.edges[static_cast<std::size_t>(figuring.largestResidualEdge)];
  // The light source is written as the file holds it and the verdict as its fixed key, so these
  // values do not change with the output language.
  Fields fields{
      textField("datei", entry.file),
      textField("datum", entry.date),
      textField("lichtquelle", entry.lightSource),
      {"ziel_konische_konstante", number(figuring.target)},
      {"konische_konstante", number(figuring.conicConstant)},
      {"korrektur_prozent", number(figuring.correction)},
      textField("befund", verdictKey(figuring.verdict)),
      {"groesster_rest_zone", std::to_string(Figuring::zoneOfEdge(figuring.largestResidualEdge))},
      {"groesster_rest_r_mm", number(largest.radius)},
      {"groesster_rest_nm", number(nanometres(largest.residual))},
  };
  if (ranges) {
    // A test without a range still gets its fields when ranges is set, with missing values in
    // them.
    const auto low = [](const std::optional<FiguringRange>& range) {
      return range ? number(range->low) : std::nullopt;
    };
    const auto high = [](const std::optional<FiguringRange>& range) {
      return range ? number(range->high) : std::nullopt;
    };
    fields.push_back({"konische_konstante_p05", low(figuring.conicConstantRange)});
    fields.push_back({"konische_konstante_p95", high(figuring.conicConstantRange)});
    fields.push_back({"korrektur_prozent_p05", low(figuring.correctionRange)});
    fields.push_back({"korrektur_prozent_p95", high(figuring.correctionRange)});
  }
  return fields;
}

// The edge index starts at 0 and stands beside the zone number, since the two need not agree. The
// last field is a bare true or false, which JSON reads as a boolean.
Fields edgeFields(const Figuring& figuring, std::size_t k) {
  const FiguringEdge& edge = figuring.edges[k];
  return {
      {"grenze", std::to_string(k)},
      {"zone", std::to_string(Figuring::zoneOfEdge(static_cast<int>(k)))},
      {"r_mm", number(edge.radius)},
      {"flaeche_nm", number(nanometres(edge.surface))},
      {"abtrag_nm", number(nanometres(edge.removal))},
      {"rest_nm", number(nanometres(edge.residual))},
      {"hoch", std::string(edge.high ? "true" : "false")},
  };
}

std::string csvField(const Field& field) {
  // A missing value is an empty field, whereas an empty text goes through csvText like any other
  // text.
  if (!field.value) return "";
  return field.isText ? csvText(*field.value) : *field.value;
}

std::string jsonField(const Field& field) {
  if (!field.value) return "null";
  return field.isText ? jsonText(*field.value) : *field.value;
}

// The header and the values of one CSV row.
std::string csvHeader(const Fields& fields) {
  // Keys are written without quoting, so a new key must contain no comma, quote or line break.
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i].key;
  return out + "\n";
}

std::string csvRow(const Fields& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + csvField(fields[i]);
  return out + "\n";
}

// The members of a JSON object, without its closing brace.
std::string jsonMembers(const Fields& fields) {
  // The brace stays open so that json() can append the lists of high zones and edges to the same
  // object; every caller has to close it.
  std::string out = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ", " : "") + jsonText(fields[i].key) + ": " + jsonField(fields[i]);
  return out;
}

// Looks at the range of the conic constant only, which thereby also decides whether the columns
// for the correction's range appear.
bool anyRanges(std::span<const FiguringEntry> entries) {
  for (const FiguringEntry& entry : entries) {
    if (entry.figuring.conicConstantRange) return true;
  }
  return false;
}

// Writes one row per edge and repeats the test's fields in each: two tests with 6 edges each give
// a header and 12 rows. No entries give empty output, without a header.
std::string csv(std::span<const FiguringEntry> entries) {
  if (entries.empty()) return "";
  const bool ranges = anyRanges(entries);
  std::string out;
  bool header = true;
  for (const FiguringEntry& entry : entries) {
    const auto test = testFields(entry, ranges);
    for (std::size_t k = 0; k < entry.figuring.edges.size(); ++k) {
      // The test's fields are copied for each edge, because the row is extended and the original
      // is needed again for the next one.
      auto row = test;
      for (auto& field : edgeFields(entry.figuring, k)) row.push_back(std::move(field));
      // The header is taken from the first finished row, so names and values cannot get out of
      // step.
      if (header) out += csvHeader(row);
      header = false;
      out += csvRow(row);
    }
  }
  return out;
}

std::string json(std::span<const FiguringEntry> entries) {
  std::string out = "[";
  for (std::size_t t = 0; t < entries.size(); ++t) {
    const FiguringEntry& entry = entries[t];
    out += t ? ",\n  " : "\n  ";
    // The members end without a brace, and the two lists below are added before the object is
    // closed.
    out += jsonMembers(testFields(entry, entry.figuring.conicConstantRange.has_value()));
    out += ", \"hohe_zonen\": [";
    bool first = true;
    for (std::size_t k = 0; k < entry.figuring.edges.size(); ++k) {
      // Since high edges are skipped over selectively, k cannot tell whether a comma is due; first
      // does.
      if (!entry.figuring.edges[k].high) continue;
      out += (first ? "" : ", ") + std::to_string(Figuring::zoneOfEdge(static_cast<int>(k)));
      first = false;
    }
    out += "], \"zonen\": [";
    for (std::size_t k = 0; k < entry.figuring.edges.size(); ++k) {
      out += (k ? ",\n    " : "\n    ") + jsonMembers(edgeFields(entry.figuring, k)) + "}";
    }
    out += "\n  ]}";
  }
  // An empty list gives [] on one line; otherwise the closing bracket gets its own line.
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

// One figure of the history: its key, its heading, how the table shows a value
// and a change, and the value of an entry.
struct HistoryFigure {
  const char* key;
  const char* heading;  // German, see documentText
  int decimals;
  std::function<std::optional<double>(const HistoryEntry&)> value;
};

// A figure that is no number (one the test's zone edges do not allow) is none.
std::optional<double> known(double value) {
  return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

const std::vector<HistoryFigure>& historyFigures() {
  // Built on the first call and kept. The order here is the order of the table columns and of the
  // CSV and JSON fields.
  static const std::vector<HistoryFigure> list{
      {"pv_lambda", documentTextLater("PV [λ]"), 3,
       [](const HistoryEntry& entry) { return entry.figure ? std::optional(1 / *entry.figure) : std::nullopt; }},
      {"rms_ls_nm", documentTextLater("RMS-LS [nm]"), 1,
       [](const HistoryEntry& entry) { return known(nanometres(entry.rmsLeastSquares)); }},
      {"strehl", documentTextLater("Strehl"), 3, [](const HistoryEntry& entry) { return known(entry.strehl); }},
      {"konische_konstante", documentTextLater("K"), 3, [](const HistoryEntry& entry) { return entry.conicConstant; }},
      {"korrektur_prozent", documentTextLater("Korr. [%]"), 1, [](const HistoryEntry& entry) { return entry.correction; }},
  };
  return list;
}

std::optional<double> change(std::span<const HistoryEntry> entries, std::size_t i, const HistoryFigure& figure) {
  // Compares with the entry directly before, so the meaning of a change rests on the order the
  // caller gives. If either value is missing there is no change; older entries are not searched.
  // From 1/4 to 1/8 the first figure changes by 0.125 - 0.25 = -0.125.
  if (i == 0) return std::nullopt;
  const std::optional<double> now = figure.value(entries[i]);
  const std::optional<double> before = figure.value(entries[i - 1]);
  if (!now || !before) return std::nullopt;
  return *now - *before;
}

std::string historyText(std::span<const HistoryEntry> entries) {
  std::vector<ColumnHeading> headings{columnHeading(documentTextLater("Datum")),
                                      columnHeading(documentTextLater("Datei")), columnHeading(documentTextLater("1/F"))};
  for (const HistoryFigure& figure : historyFigures()) {
    ColumnHeading heading = columnHeading(figure.heading);
    // The heading of the change is pushed first, while heading still has its text, and the value's
    // own heading is then moved in before it. The delta and its space add two columns to the
    // width, although they take three bytes.
    headings.push_back({"Δ " + heading.text, heading.width + 2});
    headings.insert(headings.end() - 1, std::move(heading));
  }
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const HistoryEntry& entry = entries[i];
    // The third column shows F in its usual form, 8 as 1/8.00, and the loop adds a value and a
    // change for each figure, matching the pairs of headings.
    std::vector<std::string> row{entry.date, entry.file, entry.figure ? "1/" + fixedNumber(*entry.figure, 2) : "-"};
    for (const HistoryFigure& figure : historyFigures()) {
      const std::optional<double> value = figure.value(entry);
      const std::optional<double> delta = change(entries, i, figure);
      // A missing value shows a dash, but a missing change stays blank, as it does throughout the
      // first row.
      row.push_back(value ? fixedNumber(*value, figure.decimals) : "-");
      // A rise gets an explicit plus sign. It is decided before rounding, so a tiny rise can
      // appear as +0.000.
      row.push_back(delta ? (*delta > 0 ? "+" : "") + fixedNumber(*delta, figure.decimals) : "");
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::size_t> widths;
  std::vector<std::string> headingTexts;
  for (const ColumnHeading& heading : headings) {
    // Widths start from the headings and grow with the widest cell. textWidth is used because
    // size() would count bytes, and letters such as λ or ü take more than one in UTF-8.
    widths.push_back(heading.width);
    headingTexts.push_back(heading.text);
  }
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], textWidth(row[c]));
  }
  // Shared by the heading and the rows, so it must come after the widths are final. Trailing
  // spaces are removed, which matters where the last change is blank.
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // Date and file to the left, the figures to the right.
      out += c == 0 ? "" : "  ";
      out += c < 2 ? padRight(cells[c], widths[c]) : padLeft(cells[c], widths[c]);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
  };
  std::string out = line(headingTexts);
  for (const auto& row : rows) out += line(row);
  return out;
}

// Every entry yields the same keys in the same order, first the values and then the changes,
// whether or not they are known. That lets the CSV header be taken from entry 0.
Fields historyFields(std::span<const HistoryEntry> entries, std::size_t i) {
  const HistoryEntry& entry = entries[i];
  Fields fields{
      textField("datum", entry.date), textField("datei", entry.file), {"figur_f", optionalNumber(entry.figure)}};
  for (const HistoryFigure& figure : historyFigures()) fields.push_back({figure.key, optionalNumber(figure.value(entry))});
  for (const HistoryFigure& figure : historyFigures()) {
    fields.push_back({std::string("aenderung_") + figure.key, optionalNumber(change(entries, i, figure))});
  }
  return fields;
}

}  // namespace

// For people: the verdict in the output's language. The return after the switch is reached only by
// a value outside the enumerators.
std::string verdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::underCorrected: return documentText("unterkorrigiert");
    case Verdict::overCorrected: return documentText("überkorrigiert");
    case Verdict::onTarget: return documentText("im Ziel");
  }
  return {};
}

// For programs: plain ASCII that does not depend on the language. Changing one of these words
// would break readers of the CSV and JSON output.
std::string verdictKey(Verdict verdict) {
  switch (verdict) {
    case Verdict::underCorrected: return "unterkorrigiert";
    case Verdict::overCorrected: return "ueberkorrigiert";
    case Verdict::onTarget: return "im_ziel";
  }
  return {};
}

std::string formatFiguring(std::span<const FiguringEntry> entries, OverviewFormat format) {
  switch (format) {
    case OverviewFormat::text: return text(entries);
    case OverviewFormat::csv: return csv(entries);
    case OverviewFormat::json: return json(entries);
  }
  return {};
}

// Text and CSV are tested for explicitly; what remains is written as JSON.
std::string formatHistory(std::span<const HistoryEntry> entries, OverviewFormat format) {
  if (format == OverviewFormat::text) return historyText(entries);
  if (format == OverviewFormat::csv) {
    // This must come before the header, which is built from entry 0 and would index past the end
    // of an empty span.
    if (entries.empty()) return "";
    std::string out = csvHeader(historyFields(entries, 0));
    for (std::size_t e = 0; e < entries.size(); ++e) out += csvRow(historyFields(entries, e));
    return out;
  }
  std::string out = "[";
  // The whole span is passed along with the index, as the changes need the entry before.
  // jsonMembers leaves the object open, so the brace is added here.
  for (std::size_t e = 0; e < entries.size(); ++e) out += (e ? ",\n  " : "\n  ") + jsonMembers(historyFields(entries, e)) + "}";
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace lumaret
