/*
 * Gathers the figures of evaluated mirror tests into rows and writes the rows as an aligned table,
 * CSV or JSON. overviewRow does the collecting, including the Monte Carlo ranges, so the
 * formatters only read rows and convert units. CSV and JSON share one list of fields from
 * fieldsFor, while the table keeps its own rounded columns. Absent figures travel as an empty
 * optional or NaN and become "-", an empty field or null only when written. The zone edge profile
 * and the conversion of printer bytes stand apart from the rows.
 */
#include "batch/Overview.h"

#include "batch/TableText.h"
#include "batch/TestDate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/Cp437.h"
#include "console/ExactDecimal.h"
#include "evaluation/Evaluation.h"
#include "base/Units.h"
#include "reports/ReportLayout.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {


// Both lengths are in mm, so the quotient is a plain number of wavelengths.
double waves(double mm) { return mm / testWavelength; }

// A value rounded to `decimals`; "-" for one that is no number (a figure the
// test's zone edges do not allow).
std::string fixed(double value, int decimals) {
  // Infinity is caught here as well as NaN, so neither reaches the table as a word.
  if (!std::isfinite(value)) return "-";
  std::array<char, 64> buffer{};
  // snprintf cuts the text at 63 characters, so a huge value loses digits instead of running past
  // the buffer.
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  return buffer.data();
}

// One field of the two machine formats: a key, and the value as CSV and JSON
// write it (numbers exactly, an absent figure empty or null).
struct Field {
  // Column name in CSV and member name in JSON, so changing one changes both formats.
  const char* key;
  // Read by json alone, to decide on quotes; csv passes every value through csvText.
  bool isText;
  // An empty result means the row lacks the figure, which differs from a text that is present but
  // empty.
  std::function<std::optional<std::string>(const OverviewRow&)> value;
};

// A value that is not finite has no number text in either format: it is left
// empty (CSV) or null (JSON).
std::optional<std::string> number(double value) {
  // Covers figures that exist in each row but may be NaN, such as RMS and Strehl; the optional
  // ones are tested in their own fields.
  if (!std::isfinite(value)) return std::nullopt;
  return exactNumber(value);
}

// Built at the first call and kept, so the returned reference stays valid. The order of the
// entries is the order of the columns in CSV and of the members in JSON.
const std::vector<Field>& fields() {
  static const std::vector<Field> list{
      {"datei", true, [](const OverviewRow& row) { return std::optional(row.file); }},
      {"bemerkung", true, [](const OverviewRow& row) { return std::optional(row.remark); }},
      {"oeffnung_mm", false, [](const OverviewRow& row) { return number(row.aperture); }},
      {"brennweite_mm", false, [](const OverviewRow& row) { return number(row.focalLength); }},
      {"zonen", false,
       [](const OverviewRow& row) { return std::optional(std::to_string(row.zoneCount)); }},
      {"c1_mm", false, [](const OverviewRow& row) { return number(row.c1); }},
      {"figur_f", false,
       [](const OverviewRow& row) {
         // Both branches must have the same type, hence the spelled-out empty optional.
         return row.figure ? number(*row.figure) : std::optional<std::string>();
       }},
      {"rms_nm", false,
       [](const OverviewRow& row) { return number(row.statistics.rmsReport * nanometresPerMillimetre); }},
      {"rms_lambda", false,
       [](const OverviewRow& row) { return number(waves(row.statistics.rmsReport)); }},
      {"rms_ls_nm", false,
       [](const OverviewRow& row) {
         return number(row.statistics.rmsLeastSquares * nanometresPerMillimetre);
       }},
      {"rms_ls_lambda", false,
       [](const OverviewRow& row) { return number(waves(row.statistics.rmsLeastSquares)); }},
      {"strehl", false, [](const OverviewRow& row) { return number(row.statistics.strehl); }},
  };
  return list;
}

// Decides for the whole output, not per row, so that all rows have the same columns and the header
// fits them.
bool anySpread(std::span<const OverviewRow> rows) {
  return std::any_of(rows.begin(), rows.end(), [](const OverviewRow& row) { return row.spread.has_value(); });
}

// The spread's fields, after the others when any row has a spread.
const std::vector<Field>& spreadFields() {
  // Makes the accessor for one lower end: the member pointer selects the figure and the factor
  // converts its unit. Both are captured by value, because the accessor is kept in the static list
  // after this function has returned.
  const auto low = [](SpreadRange SpreadFigures<SpreadRange>::*figure, double factor) {
    return [figure, factor](const OverviewRow& row) {
      return row.spread ? number(((*row.spread).*figure).low * factor) : std::optional<std::string>();
    };
  };
  const auto high = [](SpreadRange SpreadFigures<SpreadRange>::*figure, double factor) {
    return [figure, factor](const OverviewRow& row) {
      return row.spread ? number(((*row.spread).*figure).high * factor) : std::optional<std::string>();
    };
  };
  using Figures = SpreadFigures<SpreadRange>;
  static const std::vector<Field> list{
      {"pv_lambda_p05", false, low(&Figures::peakToValley, 1)},
      {"pv_lambda_p95", false, high(&Figures::peakToValley, 1)},
      {"rms_ls_nm_p05", false, low(&Figures::rmsLeastSquares, nanometresPerMillimetre)},
      {"rms_ls_nm_p95", false, high(&Figures::rmsLeastSquares, nanometresPerMillimetre)},
      {"strehl_p05", false, low(&Figures::strehl, 1)},
      {"strehl_p95", false, high(&Figures::strehl, 1)},
  };
  return list;
}

// Works on a copy, as the lists behind fields() and spreadFields() are shared by all calls and
// must not grow.
std::vector<Field> fieldsFor(std::span<const OverviewRow> rows) {
  std::vector<Field> list = fields();
  if (anySpread(rows)) list.insert(list.end(), spreadFields().begin(), spreadFields().end());
  // The date last, so that the columns before keep their places.
  list.push_back({"datum", true, [](const OverviewRow& row) { return std::optional(row.date); }});
  return list;
}

// Without rows the result is the header line alone.
std::string csv(std::span<const OverviewRow> rows) {
  const std::vector<Field> list = fieldsFor(rows);
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += list[i].key;
  }
  out += '\n';
  for (const OverviewRow& row : rows) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      out += csvText(list[i].value(row).value_or(""));
    }
    out += '\n';
  }
  return out;
}

// Separators are written before each element except the first, so no trailing comma can arise.
// Without rows the result is "[]" and a line end.
std::string json(std::span<const OverviewRow> rows) {
  const std::vector<Field> list = fieldsFor(rows);
  std::string out = "[";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += r ? ",\n  {" : "\n  {";
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Field& field = list[i];
      const std::optional<std::string> value = field.value(rows[r]);
      if (i) out += ", ";
      out += jsonText(field.key) + ": ";
      // A number's text goes in without quotes, which is why number() must hold back anything that
      // is not finite: JSON has no notation for NaN.
      out += !value ? "null" : field.isText ? jsonText(*value) : *value;
    }
    out += "}";
  }
  out += rows.empty() ? "]\n" : "\n]\n";
  return out;
}

// The table: one column per figure, right-aligned, the file first and the
// remark, of any length, last.
std::string table(std::span<const OverviewRow> rows) {
  // The cell returns finished text, so the width calculation and the output below work on the same
  // strings.
  struct Column {
    ColumnHeading heading;
    std::function<std::string(const OverviewRow&)> cell;
  };
  std::vector<Column> columns{
      {columnHeading(documentTextLater("Datum")), [](const OverviewRow& row) { return row.date; }},
      {columnHeading(documentTextLater("D [mm]")), [](const OverviewRow& row) { return fixed(row.aperture, 1); }},
      {columnHeading(documentTextLater("f [mm]")), [](const OverviewRow& row) { return fixed(row.focalLength, 1); }},
      {columnHeading(documentTextLater("Zonen")), [](const OverviewRow& row) { return std::to_string(row.zoneCount); }},
      {columnHeading(documentTextLater("c1 [mm]")), [](const OverviewRow& row) { return fixed(row.c1, 4); }},
      {columnHeading(documentTextLater("PV [λ]")),
       [](const OverviewRow& row) { return row.figure ? "1/" + fixed(*row.figure, 2) : "-"; }},
      {columnHeading(documentTextLater("RMS [nm]")),
       [](const OverviewRow& row) { return fixed(row.statistics.rmsReport * nanometresPerMillimetre, 2); }},
      {columnHeading(documentTextLater("RMS [λ]")),
       [](const OverviewRow& row) { return fixed(waves(row.statistics.rmsReport), 4); }},
      {columnHeading(documentTextLater("RMS-LS [nm]")),
       [](const OverviewRow& row) {
         return fixed(row.statistics.rmsLeastSquares * nanometresPerMillimetre, 2);
       }},
      {columnHeading(documentTextLater("RMS-LS [λ]")),
       [](const OverviewRow& row) { return fixed(waves(row.statistics.rmsLeastSquares), 4); }},
      {columnHeading(documentTextLater("Strehl")), [](const OverviewRow& row) { return fixed(row.statistics.strehl, 4); }},
  };
  if (anySpread(rows)) {
    // Joins the two ends of a range into one cell. The column lambdas copy it, because they are
    // called after this block has ended.
    const auto range = [](const OverviewRow& row, SpreadRange SpreadFigures<SpreadRange>::*figure,
                          const std::function<std::string(double)>& cell) {
      if (!row.spread) return std::string("-");
      const SpreadRange& value = (*row.spread).*figure;
      // Testing the low end is enough to replace the whole cell by a single "-".
      if (!std::isfinite(value.low)) return std::string("-");
      return cell(value.low) + "…" + cell(value.high);
    };
    using Figures = SpreadFigures<SpreadRange>;
    // The ends are errors in waves but shown as fractions, so the denominators fall from left to
    // right: 0.125 to 0.25 waves reads "1/8.00…1/4.00". An end of zero shows "-" instead of
    // dividing by zero.
    columns.push_back({columnHeading(documentTextLater("PV 5–95 %")), [range](const OverviewRow& row) {
                         return range(row, &Figures::peakToValley, [](double pv) {
                           return pv > 0 ? "1/" + fixed(1 / pv, 2) : std::string("-");
                         });
                       }});
    columns.push_back({columnHeading(documentTextLater("RMS-LS 5–95 % [nm]")), [range](const OverviewRow& row) {
                         return range(row, &Figures::rmsLeastSquares,
                                      [](double rms) { return fixed(rms * nanometresPerMillimetre, 2); });
                       }});
    columns.push_back({columnHeading(documentTextLater("Strehl 5–95 %")), [range](const OverviewRow& row) {
                         return range(row, &Figures::strehl, [](double strehl) { return fixed(strehl, 4); });
                       }});
  }

  const ColumnHeading fileHeading = columnHeading(documentTextLater("Datei"));
  // Widths start at the heading's, so a table without rows still lines up. textWidth is used
  // instead of the string's size because UTF-8 takes several bytes for characters such as λ and ….
  std::size_t fileWidth = fileHeading.width;
  for (const OverviewRow& row : rows) fileWidth = std::max(fileWidth, textWidth(row.file));
  std::vector<std::size_t> widths;
  for (const Column& column : columns) {
    std::size_t columnWidth = column.heading.width;
    // Each cell is computed here and again for the output, so a cell function has to give the same
    // text both times.
    for (const OverviewRow& row : rows) columnWidth = std::max(columnWidth, textWidth(column.cell(row)));
    widths.push_back(columnWidth);
  }

  std::string out = padRight(fileHeading.text, fileWidth);
  for (std::size_t i = 0; i < columns.size(); ++i) out += "  " + padLeft(columns[i].heading.text, widths[i]);
  out += "  " + documentText("Bemerkung") + "\n";
  for (const OverviewRow& row : rows) {
    out += padRight(row.file, fileWidth);
    for (std::size_t i = 0; i < columns.size(); ++i) out += "  " + padLeft(columns[i].cell(row), widths[i]);
    out += "  " + row.remark + "\n";
  }
  return out;
}

}  // namespace

std::string exactNumber(double value) { return shortestText(value); }

OverviewRow overviewRow(const std::string& file, const std::string& date, const TestRecord& record,
                        const Evaluation& evaluation) {
  OverviewRow row;
  row.file = file;
  row.date = date;
  // The record holds the remark in code page 437, whereas every text in a row is UTF-8.
  row.remark = utf8FromCp437(record.remark);
  row.aperture = record.aperture;
  row.focalLength = record.focalLength;
  row.zoneCount = record.zoneCount;
  row.c1 = evaluation.c1;
  // The sign of the figure is dropped, since the row states only the size of the error. If it is
  // not measurable, the optional stays empty.
  if (evaluation.wavefrontErrorMeasurable) row.figure = std::abs(evaluation.wavefrontFigure);
  row.statistics = wavefrontStatisticsWherePossible(record, evaluation);
  // A single set of readings, or an incomplete one, leaves the spread empty, and such a row causes
  // no extra columns.
  if (record.singleReadings.complete() && record.singleReadings.setCount() > 1) {
    SpreadSettings settings;
    settings.draws = overviewDraws;
    // Only the Monte Carlo result is read below, so the bootstrap would be wasted work for every
    // test.
    settings.bootstrap = false;
    // Draws none of which gave a result (every evaluation overflowed) give no ranges.
    const SpreadMethod monteCarlo = readingSpread(record, settings).monteCarlo;
    // One successful draw is enough: 249 failures out of 250 still pass the ranges on.
    if (monteCarlo.failedDraws < monteCarlo.draws) row.spread = monteCarlo.ranges;
  }
  return row;
}

// Every enumerator returns inside the switch; the empty string after it is reached only by a value
// outside the enumeration.
std::string formatOverview(std::span<const OverviewRow> rows, OverviewFormat format) {
  switch (format) {
    case OverviewFormat::text: return table(rows);
    case OverviewFormat::csv: return csv(rows);
    case OverviewFormat::json: return json(rows);
  }
  return {};
}

// Zone edges number one more than the zones, hence the inclusive loop: 3 zones give 4 rows below
// the header. Radii stay in mm while the other three columns are converted to nm.
std::string profileCsv(const TestRecord& record, const Evaluation& evaluation) {
  std::string out = "r_mm,wellenfront_nm,referenz_nm,fehler_nm\n";
  for (int edge = 0; edge <= record.zoneCount; ++edge) {
    out += exactNumber(record.zoneEdge[edge]) + ',' +
           exactNumber(evaluation.wavefront[edge] * nanometresPerMillimetre) + ',' +
           exactNumber(evaluation.referenceParabola[edge] * nanometresPerMillimetre) + ',' +
           exactNumber(evaluation.wavefrontError[edge] * nanometresPerMillimetre) + '\n';
  }
  return out;
}

std::string printerTextToUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // char may be signed, in which case codes above 127 would be negative and match neither the
    // comparison nor the code page.
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    // Looking ahead is guarded by the length, so a carriage return as the last byte goes through
    // the code page like any other.
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += '\n';
      // Skips the line feed already written. In the bracket case nothing is skipped, so "]" is
      // written by the next pass.
      ++i;
    } else if (byte == paperMicroCode && i + 1 < bytes.size() && bytes[i + 1] == ']') {
      out += "µ";
    } else {
      appendUtf8(out, codePointFromCp437(byte));
    }
  }
  return out;
}

}  // namespace lumaret
