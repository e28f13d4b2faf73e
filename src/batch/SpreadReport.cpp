/*
 * Turns finished spread results into a text report, CSV or JSON; no draw is made here.
 * formatSpreadReport hands the entries to one of three writers, which share the list from
 * figures() for order, keys and unit factors, shownRanges to blank a method without results, and
 * bootstrapShown to decide whether bootstrap numbers appear. A value that is not finite stays so
 * through the unit factor and is replaced when it is written: "-" in text, an empty cell in CSV,
 * null in JSON. The record and its spread must belong together, because their arrays are read by
 * common indices without a check.
 */
#include "batch/SpreadReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "base/Cp437.h"
#include "base/Errors.h"
#include "batch/TableText.h"
#include "base/Units.h"
#include "evaluation/Evaluation.h"
#include "base/Messages.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {


// A value rounded to `decimals`; one that rounds to zero is shown without a
// sign, one that is not a number (no result) as "-".
std::string fixed(double value, int decimals) {
  // Tested before printing, as printf would otherwise write nan or inf into the table.
  if (!std::isfinite(value)) return "-";
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
  std::string text = buffer.data();
  // The sign is judged on the rounded text, not on the value: with 4 decimals -0.00004 prints as
  // "-0.0000" and loses its sign, while -0.00006 prints as "-0.0001" and keeps it because of the
  // 1.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// A table under `headings` (German, shown in the output's language) of
// right-aligned columns but the first, left-aligned; two blanks apart.
std::string alignedTable(const std::vector<const char*>& headings, std::vector<std::vector<std::string>> rows) {
  // A column starts at the width columnHeading gives, which is taken separately from the heading's
  // text, and then grows to its widest cell.
  std::vector<std::size_t> widths;
  std::vector<std::string> shown;
  for (const char* german : headings) {
    const ColumnHeading heading = columnHeading(german);
    shown.push_back(heading.text);
    widths.push_back(heading.width);
  }
  // With the headings as the first row, the loops below measure and pad them like data. rows is a
  // by-value parameter, so the caller's table is left without this extra row.
  rows.insert(rows.begin(), std::move(shown));
  for (const auto& row : rows) {
    // A row may have more cells than there are headings; the added columns start at width 0.
    // Shorter rows never shrink the table, because of the max.
    widths.resize(std::max(widths.size(), row.size()));
    // Widths come from textWidth and not from size(), since a letter such as λ takes two bytes in
    // UTF-8 but should count as shown.
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], textWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i == 0) {
        // The subtraction is unsigned and would wrap to a huge count if a cell were wider than its
        // column. The first pass over the same rows rules that out, so no cell may change between
        // the two passes.
        line += row[i] + std::string(widths[i] - textWidth(row[i]), ' ');
      } else {
        line += "  " + padLeft(row[i], widths[i]);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blanks at the end of the line are gone by now, so a row that ends in empty cells, or a short
    // first cell standing alone, leaves no trailing padding.
    out += line + "\n";
  }
  return out;
}

// One figure of the evaluation: its name in each format, how the table shows
// a value, and the factor from the evaluation's unit to the shown one.
struct Figure {
  // Kept in German and put through documentText when a table is written, because the list is built
  // once and must not fix the language.
  const char* heading;  // German, see documentText
  // Names the figure in CSV and JSON, where it is not translated; programs reading those outputs
  // depend on it.
  const char* key;
  // Applied by the callers before the value is formatted. An RMS of 0.0000253 mm times 1000000 is
  // 25.3 nm, which the text table shows as 25.30.
  double factor;
  // Takes the value already multiplied by factor, and serves the text report alone; CSV and JSON
  // write the plain number.
  std::function<std::string(double)> cell;
  // This and range must pick the same field, one from the evaluation itself and one from the
  // ranges of the draws; otherwise a row would compare two different figures.
  std::function<double(const SpreadFigures<double>&)> nominal;
  std::function<SpreadRange(const SpreadFigures<SpreadRange>&)> range;
};

// The order of this list is the order of the rows in text and CSV and of the members in JSON. An
// entry added here appears in all three without further changes.
const std::vector<Figure>& figures() {
  // Built on the first call and kept, so the returned reference stays valid for the callers'
  // loops. The factor of PV has to stay 1, since inverseFigureText expects waves.
  static const std::vector<Figure> list{
      {documentTextLater("c1 [mm]"), "c1_mm", 1, [](double v) { return fixed(v, 4); },
       [](const SpreadFigures<double>& f) { return f.c1; }, [](const SpreadFigures<SpreadRange>& f) { return f.c1; }},
      {documentTextLater("PV [λ]"), "pv_lambda", 1, [](double v) { return inverseFigureText(v); },
       [](const SpreadFigures<double>& f) { return f.peakToValley; },
       [](const SpreadFigures<SpreadRange>& f) { return f.peakToValley; }},
      {documentTextLater("RMS [nm]"), "rms_nm", nanometresPerMillimetre, [](double v) { return fixed(v, 2); },
       [](const SpreadFigures<double>& f) { return f.rmsReport; },
       [](const SpreadFigures<SpreadRange>& f) { return f.rmsReport; }},
      {documentTextLater("RMS-LS [nm]"), "rms_ls_nm", nanometresPerMillimetre, [](double v) { return fixed(v, 2); },
       [](const SpreadFigures<double>& f) { return f.rmsLeastSquares; },
       [](const SpreadFigures<SpreadRange>& f) { return f.rmsLeastSquares; }},
      {documentTextLater("Strehl"), "strehl", 1, [](double v) { return fixed(v, 4); },
       [](const SpreadFigures<double>& f) { return f.strehl; },
       [](const SpreadFigures<SpreadRange>& f) { return f.strehl; }},
  };
  return list;
}

// The unit the readings were typed in, as JSON names it (German); the text
// shows it in the output's language.
const char* unitName(const SingleReadings& readings) {
  // Any choice other than 2 or 3 is named as mm. The result is the German name, so a caller that
  // writes for the reader has to pass it through documentText, as countsLine does.
  switch (readings.unitChoice) {
    case 2: return documentTextLater("mm/100");
    case 3: return documentTextLater("Zoll");
    default: return documentTextLater("mm");
  }
}

// For 5 zones, 2 diameters and 4 measurements in German this reads "5 Zonen, 2 Durchmesser × 4
// Messungen, eingegeben in mm", with a remark added for doubled readings.
std::string countsLine(const TestRecord& record) {
  const SingleReadings& readings = record.singleReadings;
  return substitute(documentText("%s Zonen, %s Durchmesser × %s Messungen, eingegeben in %s"),
                    {std::to_string(record.zoneCount), std::to_string(readings.diameterCount),
                     std::to_string(readings.measurementsPerZone), documentText(unitName(readings))}) +
         (readings.doubled ? documentText(" (bewegte Lichtquelle: doppelt gezählt)") : "");
}

std::string methodLine(const char* name, const SpreadMethod& method, const SpreadSettings& settings) {
  std::string line = documentText(name) + substitute(documentText(": %s Ziehungen, Startwert %s"),
                                                     {std::to_string(method.draws), std::to_string(settings.seed)});
  // This test has to come before the one for some failures, which would also be true here. With
  // 1000 draws, 1000 failures say that there are no numbers, 12 failures say that 12 were left
  // out, and 0 add nothing. shownRanges uses the same limit, so this sentence and the dashes in
  // the table go together.
  if (method.failedDraws >= method.draws) {
    line += substitute(documentText(", keine mit Ergebnis: jede Auswertung lief über (%s), daher keine Zahlen"),
                       {overflowText()});
  } else if (method.failedDraws > 0) {
    line += substitute(documentText(", %s ohne Ergebnis (%s) ausgelassen"),
                       {std::to_string(method.failedDraws), overflowText()});
  }
  return line;
}

// The ranges of a method as they are shown: those of a method none of whose
// draws gave a result are no numbers (NaN), shown as "-", empty or null,
// never as the zeros they hold.
SpreadFigures<SpreadRange> shownRanges(const SpreadMethod& method) {
  SpreadFigures<SpreadRange> ranges = method.ranges;
  // One successful draw is enough to keep the ranges. A method with 0 draws and 0 failures does
  // not pass this test and is blanked as well.
  if (method.failedDraws < method.draws) return ranges;
  const double none = std::numeric_limits<double>::quiet_NaN();
  const SpreadRange empty{none, none, none};
  ranges.c1 = ranges.peakToValley = ranges.rmsReport = ranges.rmsLeastSquares = ranges.strehl = empty;
  // The entries are overwritten but not removed, because the writers go on reading them by the
  // index of the zone edge.
  for (SpreadRange& range : ranges.wavefrontError) range = empty;
  return ranges;
}

// A figure's cell, "-" for no number.
std::string shownCell(const Figure& figure, double value) {
  // Needed beside the checks in the cells themselves: an infinite PV would pass the threshold in
  // inverseFigureText and read "1/0.00".
  return std::isfinite(value) ? figure.cell(value) : "-";
}

std::string entryText(const SpreadReportEntry& entry) {
  // The pointer is followed without a test, so an entry must have a record, and that record must
  // outlive the formatting.
  const TestRecord& record = *entry.record;
  const ReadingSpread& spread = entry.spread;
  std::string out = entry.file + ": " + utf8FromCp437(record.remark) + "\n" + countsLine(record) + "\n\n";

  const std::vector<const char*> zoneHeadings{
      documentTextLater("Zone"),           documentTextLater("r [mm]"),        documentTextLater("Mittel [mm]"),
      documentTextLater("Std.-abw. [mm]"), documentTextLater("Std.-fehler [mm]"), documentTextLater("Modell-σ [mm]"),
      documentTextLater("± 90 % [mm]")};
  std::vector<std::vector<std::string>> zones;
  for (std::size_t i = 0; i < spread.zones.size(); ++i) {
    const ZoneScatter& zone = spread.zones[i];
    // The spread's zones count from 0, while the record's mean radii are read from index 1:
    // zones[0] is shown as zone 1 and belongs to zoneMeanRadius[1].
    zones.push_back({std::to_string(i + 1), fixed(record.zoneMeanRadius[i + 1], 2), fixed(zone.mean, 5),
                     spread.hasScatter ? fixed(zone.standardDeviation, 5) : "-",
                     spread.hasScatter ? fixed(zone.standardError, 5) : "-",
                     spread.hasScatter ? fixed(zone.modelScatter, 5) : "-",
                     spread.hasScatter ? fixed(zone.halfWidth90, 5) : "-"});
  }
  out += alignedTable(zoneHeadings, zones) + "\n";
  // Without scatter the text ends here, so the evaluation's figures, the errors at the edges and
  // the notes are not in it. CSV and JSON still give the figures and errors of the evaluation.
  if (!spread.hasScatter) {
    return out + documentText("Keine Streuung: nur ein Messwert je Zone. Ohne mehrere Messungen lässt sich\n"
                              "nicht sagen, wie sicher die Figur ist; Monte Carlo und Bootstrap entfallen.\n");
  }

  // Taken once for the whole entry, as headings and rows of both tables below add their bootstrap
  // columns by it. If they disagreed, numbers would stand under the wrong heading.
  const bool bootstrap = bootstrapShown(spread);
  out += methodLine(documentTextLater("Monte Carlo (Streuung aus den Resten, Student-t; Mittelwerte je Zone "
                                      "normalverteilt)"),
                    spread.monteCarlo, entry.settings) + "\n";
  if (bootstrap) {
    out += methodLine(documentTextLater("Bootstrap (Messreihen je Durchmesser mit Zurücklegen gezogen)"), spread.bootstrap,
                      entry.settings) + "\n";
  }
  for (const std::string& note : spreadNotes(spread)) out += documentText("Hinweis: ") + note + "\n";
  out += "\n";
  std::vector<const char*> figureHeadings{"", documentTextLater("Auswertung"), documentTextLater("MC Median"),
                                          documentTextLater("MC 5 %"), documentTextLater("MC 95 %")};
  if (bootstrap) {
    figureHeadings.insert(figureHeadings.end(),
                          {documentTextLater("BS Median"), documentTextLater("BS 5 %"), documentTextLater("BS 95 %")});
  }
  std::vector<std::vector<std::string>> table;
  const SpreadFigures<SpreadRange> monteCarlo = shownRanges(spread.monteCarlo);
  // Computed even when no bootstrap is shown, but read below only where bootstrap is true.
  const SpreadFigures<SpreadRange> bootstrapRanges = shownRanges(spread.bootstrap);
  for (const Figure& figure : figures()) {
    const SpreadRange mc = figure.range(monteCarlo);
    // The factor is applied before the cell is made, for the evaluation as for the ranges, so that
    // a row has one unit. Blanked ranges are still NaN after the multiplication and become "-".
    std::vector<std::string> row{documentText(figure.heading), shownCell(figure, figure.nominal(spread.nominal) * figure.factor),
                                 shownCell(figure, mc.median * figure.factor), shownCell(figure, mc.low * figure.factor),
                                 shownCell(figure, mc.high * figure.factor)};
    if (bootstrap) {
      const SpreadRange bs = figure.range(bootstrapRanges);
      row.insert(row.end(), {shownCell(figure, bs.median * figure.factor), shownCell(figure, bs.low * figure.factor),
                             shownCell(figure, bs.high * figure.factor)});
    }
    table.push_back(std::move(row));
  }
  out += alignedTable(figureHeadings, table) + "\n";

  out += documentText("Wellenfrontfehler an den Zonengrenzen [nm]") + "\n";
  std::vector<const char*> edgeHeadings{documentTextLater("Grenze"), documentTextLater("r [mm]"),
                                        documentTextLater("Auswertung"), documentTextLater("MC 5 %"),
                                        documentTextLater("MC 95 %")};
  if (bootstrap) edgeHeadings.insert(edgeHeadings.end(), {documentTextLater("BS 5 %"), documentTextLater("BS 95 %")});
  std::vector<std::vector<std::string>> edges;
  // Edges count from 0 in the errors and in zoneEdge alike, without the shift by one that the
  // zones have. The ranges must hold at least as many errors as the evaluation.
  for (std::size_t k = 0; k < spread.nominal.wavefrontError.size(); ++k) {
    const SpreadRange& mc = monteCarlo.wavefrontError[k];
    std::vector<std::string> row{std::to_string(k), fixed(record.zoneEdge[k], 1),
                                 fixed(spread.nominal.wavefrontError[k] * nanometresPerMillimetre, 2),
                                 fixed(mc.low * nanometresPerMillimetre, 2), fixed(mc.high * nanometresPerMillimetre, 2)};
    if (bootstrap) {
      const SpreadRange& bs = bootstrapRanges.wavefrontError[k];
      row.insert(row.end(), {fixed(bs.low * nanometresPerMillimetre, 2), fixed(bs.high * nanometresPerMillimetre, 2)});
    }
    edges.push_back(std::move(row));
  }
  return out + alignedTable(edgeHeadings, edges);
}

// For CSV: a missing number leaves its cell empty, so the columns after it keep their places.
std::string number(double value) { return std::isfinite(value) ? exactNumber(value) : ""; }

// JSON has no way to write NaN or infinity, so these become null.
std::string jsonNumber(double value) { return std::isfinite(value) ? exactNumber(value) : "null"; }

// CSV: one row per number group. Zone rows carry the mean, the standard
// deviation or the standard error in `wert`; the figures and the errors at
// the zone edges carry the evaluation in `wert` and both spreads.
std::string csv(std::span<const SpreadReportEntry> entries) {
  // Every row below has to fill these 11 columns, with empty cells where a quantity does not
  // apply.
  std::string out = "datei,groesse,index,r_mm,wert,mc_median,mc_p05,mc_p95,bs_median,bs_p05,bs_p95\n";
  for (const SpreadReportEntry& entry : entries) {
    const TestRecord& record = *entry.record;
    const ReadingSpread& spread = entry.spread;
    const std::string file = csvText(entry.file);
    const bool bootstrap = bootstrapShown(spread);
    // Gives the last six cells without a comma before them. No scatter yields five commas, which
    // is six empty cells; a missing bootstrap yields three numbers, a comma and then two commas
    // for three empty cells.
    const auto spreadCells = [&](const SpreadRange& mc, const SpreadRange& bs, double factor) {
      if (!spread.hasScatter) return std::string(",,,,,");
      return number(mc.median * factor) + ',' + number(mc.low * factor) + ',' + number(mc.high * factor) + ',' +
             (bootstrap ? number(bs.median * factor) + ',' + number(bs.low * factor) + ',' + number(bs.high * factor)
                        : std::string(",,"));
    };
    for (std::size_t i = 0; i < spread.zones.size(); ++i) {
      const ZoneScatter& zone = spread.zones[i];
      const std::string head = std::to_string(i + 1) + ',' + number(record.zoneMeanRadius[i + 1]) + ',';
      // Five filled cells and six commas make up the 11 columns. The mean is written with or
      // without scatter, while the four rows below are left out entirely when there is none.
      out += file + ",mittel_mm," + head + number(zone.mean) + ",,,,,,\n";
      if (spread.hasScatter) {
        out += file + ",std_mm," + head + number(zone.standardDeviation) + ",,,,,,\n";
        out += file + ",se_mm," + head + number(zone.standardError) + ",,,,,,\n";
        out += file + ",modell_std_mm," + head + number(zone.modelScatter) + ",,,,,,\n";
        out += file + ",halbbreite90_mm," + head + number(zone.halfWidth90) + ",,,,,,\n";
      }
    }
    // Stands in where no bootstrap is shown, so that figure.range has something to read. Its
    // values do not reach the output, because spreadCells tests the same flag.
    const SpreadFigures<SpreadRange> noRanges;
    const SpreadFigures<SpreadRange> monteCarlo = shownRanges(spread.monteCarlo);
    const SpreadFigures<SpreadRange> bootstrapRanges = bootstrap ? shownRanges(spread.bootstrap) : noRanges;
    for (const Figure& figure : figures()) {
      // The three commas leave index and r_mm empty, since a figure belongs to the whole mirror
      // and not to a zone or an edge.
      out += file + ',' + figure.key + ",,," + number(figure.nominal(spread.nominal) * figure.factor) + ',' +
             spreadCells(figure.range(monteCarlo), figure.range(bootstrapRanges), figure.factor) + '\n';
    }
    for (std::size_t k = 0; k < spread.nominal.wavefrontError.size(); ++k) {
      const SpreadRange none;
      out += file + ",fehler_nm," + std::to_string(k) + ',' + number(record.zoneEdge[k]) + ',' +
             number(spread.nominal.wavefrontError[k] * nanometresPerMillimetre) + ',' +
             spreadCells(spread.hasScatter ? monteCarlo.wavefrontError[k] : none,
                         bootstrap ? bootstrapRanges.wavefrontError[k] : none, nanometresPerMillimetre) +
             '\n';
    }
  }
  return out;
}

std::string jsonRange(const SpreadRange& range, double factor) {
  return "{\"median\": " + jsonNumber(range.median * factor) + ", \"p05\": " + jsonNumber(range.low * factor) +
         ", \"p95\": " + jsonNumber(range.high * factor) + "}";
}

std::string jsonMethod(const SpreadMethod& method) {
  // The counts of draws and failures are written even when no draw gave a result; they tell the
  // reader why the ranges that follow are null.
  std::string out = "{\"ziehungen\": " + std::to_string(method.draws) +
                    ", \"ohne_ergebnis\": " + std::to_string(method.failedDraws);
  const SpreadFigures<SpreadRange> ranges = shownRanges(method);
  for (const Figure& figure : figures()) {
    out += ", " + jsonText(figure.key) + ": " + jsonRange(figure.range(ranges), figure.factor);
  }
  out += ", \"fehler_nm\": [";
  for (std::size_t k = 0; k < ranges.wavefrontError.size(); ++k) {
    out += (k ? ", " : "") + jsonRange(ranges.wavefrontError[k], nanometresPerMillimetre);
  }
  return out + "]}";
}

std::string json(std::span<const SpreadReportEntry> entries) {
  std::string out = "[";
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const SpreadReportEntry& entry = entries[e];
    const TestRecord& record = *entry.record;
    const SingleReadings& readings = record.singleReadings;
    const ReadingSpread& spread = entry.spread;
    // The comma goes before every entry but the first, which keeps the array valid without a
    // trailing comma.
    out += e ? ",\n  {" : "\n  {";
    // The unit is the German name whatever the output's language, so a program can compare it. The
    // remark is converted from CP437 first, as the rest of the output is UTF-8.
    out += "\"datei\": " + jsonText(entry.file) + ", \"bemerkung\": " + jsonText(utf8FromCp437(record.remark)) +
           ", \"einheit\": " + jsonText(unitName(readings)) + ", \"doppelt\": " + (readings.doubled ? "true" : "false") +
           ", \"durchmesser\": " + std::to_string(readings.diameterCount) +
           ", \"messungen\": " + std::to_string(readings.measurementsPerZone) +
           ", \"startwert\": " + std::to_string(entry.settings.seed) +
           ", \"streuung\": " + (spread.hasScatter ? "true" : "false") + ",\n   \"zonen\": [";
    for (std::size_t i = 0; i < spread.zones.size(); ++i) {
      const ZoneScatter& zone = spread.zones[i];
      // The explicit std::string is needed: the conditional gives a plain character pointer, and
      // two of those cannot be joined with +. Scatter values without scatter are null here, so a
      // zone has the same members in either case.
      out += (i ? ", " : "") + std::string("{\"zone\": ") + std::to_string(i + 1) +
             ", \"r_mm\": " + jsonNumber(record.zoneMeanRadius[i + 1]) + ", \"mittel_mm\": " + jsonNumber(zone.mean) +
             ", \"std_mm\": " + (spread.hasScatter ? jsonNumber(zone.standardDeviation) : "null") +
             ", \"se_mm\": " + (spread.hasScatter ? jsonNumber(zone.standardError) : "null") +
             ", \"modell_std_mm\": " + (spread.hasScatter ? jsonNumber(zone.modelScatter) : "null") +
             ", \"freiheitsgrade\": " + (spread.hasScatter ? jsonNumber(zone.degreesOfFreedom) : "null") +
             ", \"halbbreite90_mm\": " + (spread.hasScatter ? jsonNumber(zone.halfWidth90) : "null") +
             ", \"keine_streuung\": " + (zone.noScatter ? "true" : "false") + "}";
    }
    out += "],\n   \"auswertung\": {";
    for (const Figure& figure : figures()) {
      // The comma may follow every figure, because "grenzen_r_mm" comes after the last one.
      out += jsonText(figure.key) + ": " + jsonNumber(figure.nominal(spread.nominal) * figure.factor) + ", ";
    }
    out += "\"grenzen_r_mm\": [";
    for (std::size_t k = 0; k < spread.nominal.wavefrontError.size(); ++k) {
      out += (k ? ", " : "") + jsonNumber(record.zoneEdge[k]);
    }
    out += "], \"fehler_nm\": [";
    for (std::size_t k = 0; k < spread.nominal.wavefrontError.size(); ++k) {
      out += (k ? ", " : "") + jsonNumber(spread.nominal.wavefrontError[k] * nanometresPerMillimetre);
    }
    const ScatterModel& model = spread.model;
    out += "]},\n   \"modell\": {\"aufloesung_mm\": " + jsonNumber(model.resolution) +
           ", \"kleinste_streuung_mm\": " + jsonNumber(model.leastScatter);
    // Unlike the zones, the model drops these members when there is no scatter instead of setting
    // them to null, so a reader must allow for their absence.
    if (spread.hasScatter) {
      out += ", \"streuung_mm\": " + jsonNumber(model.pooledScatter) +
             ", \"freiheitsgrade\": " + jsonNumber(model.degreesOfFreedom) +
             ", \"je_zone\": " + (model.perZone ? "true" : "false") +
             ", \"bartlett_p\": " + jsonNumber(model.homogeneity) +
             ", \"versatz_je_messreihe\": " + (model.passOffsetsRemoved ? "true" : "false") +
             ", \"durchmesser_als_wiederholung\": " + (model.diametersAsRepeats ? "true" : "false");
    }
    out += "},\n   \"hinweise\": [";
    const std::vector<std::string> notes = spreadNotes(spread);
    for (std::size_t i = 0; i < notes.size(); ++i) out += (i ? ", " : "") + jsonText(notes[i]);
    out += "]";
    out += ",\n   \"montecarlo\": " + (spread.hasScatter ? jsonMethod(spread.monteCarlo) : std::string("null"));
    out += ",\n   \"bootstrap\": " + (bootstrapShown(spread) ? jsonMethod(spread.bootstrap) : std::string("null")) + "}";
  }
  // No entries give "[]" on one line; otherwise the closing bracket gets a line of its own.
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace

// The one rule for all three formats and for their columns. Scatter is asked for as well, since an
// absence of none alone does not mean that there is something to show.
bool bootstrapShown(const ReadingSpread& spread) {
  return spread.hasScatter && spread.bootstrapAbsence == BootstrapAbsence::none;
}

std::vector<std::string> spreadNotes(const ReadingSpread& spread) {
  std::vector<std::string> notes;
  // Comes before the test for scatter, because a fault of the edges concerns the evaluation itself
  // and is reported even when there was nothing to draw from.
  if (spread.edgeFault != EdgeFault::none) {
    notes.push_back(substitute(documentText("Kein RMS und kein Strehl: %s."), {edgeFaultText(spread.edgeFault)}));
  }
  if (!spread.hasScatter) return notes;
  const ScatterModel& model = spread.model;
  if (model.leastScatterTaken) {
    std::string zones;
    int count = 0;
    for (std::size_t i = 0; i < spread.zones.size(); ++i) {
      if (!spread.zones[i].noScatter) continue;
      // count serves as separator test and as total: if zones 2 and 4 of 5 are marked, zones
      // becomes "2, 4" and count 2, which selects the plural wording below.
      zones += (count++ ? ", " : "") + std::to_string(i + 1);
    }
    // The test for all zones comes first, so a record with a single zone gets the general sentence
    // and not "Zone 1".
    const std::string where = count == static_cast<int>(spread.zones.size())
                                  ? documentText("Die Messwerte zeigen keine Streuung")
                              : count == 1 ? substitute(documentText("Zone %s zeigen keine Streuung"), {zones})
                                           : substitute(documentText("Die Zonen %s zeigen keine Streuung"), {zones});
    notes.push_back(where + substitute(documentText(" (nach Abzug des Versatzes jeder Messreihe): angenommen wird die "
                                                    "der Tippauflösung von %s mm, %s mm je Messwert."),
                                       {exactNumber(model.resolution), fixed(model.leastScatter, 5)}));
  }
  if (model.diametersAsRepeats) {
    notes.push_back(documentText("Eine Messung je Durchmesser: die beiden Durchmesser gelten als Wiederholungen, "
                                 "ihr Unterschied zählt als Streuung."));
  }
  if (!model.passOffsetsRemoved) {
    notes.push_back(documentText("Eine Zone: ein Versatz der Messreihen lässt sich nicht von der Streuung trennen."));
  }
  if (model.perZone) {
    notes.push_back(substitute(
        documentText("Die Zonen streuen verschieden (Bartlett-Test p = %s): jede Zone mit ihrer eigenen Streuung."),
        {fixed(model.homogeneity, 4)}));
  }
  // This is the one kind of absence that gets a note. Singular and plural are separate catalogue
  // texts, and both take the number of passes first and the least number second.
  if (spread.bootstrapAbsence == BootstrapAbsence::tooFewPasses) {
    const int passes = model.passesPerDiameter;
    notes.push_back(substitute(
        passes == 1 ? documentText("Kein Bootstrap: %s Messung je Durchmesser geben zu wenige verschiedene Ziehungen "
                                   "der Messreihen (erst ab %s sagt er etwas).")
                    : documentText("Kein Bootstrap: %s Messungen je Durchmesser geben zu wenige verschiedene Ziehungen "
                                   "der Messreihen (erst ab %s sagt er etwas)."),
        {std::to_string(passes), std::to_string(bootstrapLeastPasses)}));
  }
  // Added whenever there is scatter, so past the early return the list is never empty.
  notes.push_back(documentText("Der Median von P-V liegt über dem P-V der Mittelwerte: P-V ist der Abstand von "
                               "Maximum und Minimum, und Streuung vergrößert ihn im Mittel. Der Bereich 5–95 % sagt, "
                               "wie weit die Figur von der der Mittelwerte liegen kann."));
  return notes;
}

// The message table is in CP437, while the reports are put together in UTF-8.
std::string overflowText() { return utf8FromCp437(errorMessage(static_cast<int>(ErrorNumber::overflow))); }

std::string edgeFaultText(EdgeFault fault) {
  switch (fault) {
    case EdgeFault::none: return {};
    case EdgeFault::innerEdgeNegative: return documentText("innere Zonengrenze negativ");
    case EdgeFault::notAscending: return documentText("Zonengrenzen nicht aufsteigend");
  }
  // Reached only by a value outside the enumeration. With no default branch in the switch, a
  // compiler can warn when a new fault is not handled.
  return {};
}

std::string inverseFigureText(double peakToValleyWaves) {
  // Written as a negated >= so that NaN, for which every comparison is false, also gives "-". The
  // product turns waves into a length, the measure in which the minimum is given. Above it, 0.28
  // waves become "1/3.57".
  if (!(peakToValleyWaves * testWavelength >= minimumMeasurablePeakToValley)) return "-";
  return "1/" + fixed(1 / peakToValleyWaves, 2);
}

std::string formatSpreadReport(std::span<const SpreadReportEntry> entries, OverviewFormat format) {
  switch (format) {
    case OverviewFormat::text: {
      std::string out;
      // An entry's text ends with a line break, so the one added here makes an empty line between
      // entries. No entries give an empty string, whereas CSV still has its header line and JSON
      // an empty array.
      for (std::size_t i = 0; i < entries.size(); ++i) out += (i ? "\n" : "") + entryText(entries[i]);
      return out;
    }
    case OverviewFormat::csv: return csv(entries);
    case OverviewFormat::json: return json(entries);
  }
  return {};
}

}  // namespace lumaret
