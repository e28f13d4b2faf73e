#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "evaluation/ReadingSpread.h"
#include "evaluation/WavefrontStatistics.h"
#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret {

// One row of "uebersicht": what a mirror maker compares between the tests of
// one mirror. Texts are UTF-8.
struct OverviewRow {
  std::string file;  // as given on the command line
  std::string date;  // see testDate
  std::string remark;
  double aperture = 0;
  double focalLength = 0;
  int zoneCount = 0;
  double c1 = 0;
  // F of the closing line "1 / F": the peak-to-valley error is 1 / F waves;
  // nothing when the error is too small to measure.
  std::optional<double> figure;
  WavefrontStatistics statistics;
  // With several single readings per zone: the Monte Carlo ranges of the
  // figures (overviewDraws draws, seed 1).
  std::optional<SpreadFigures<SpreadRange>> spread;
};

// The Monte Carlo draws of the overview's ranges: fewer than "streuung"
// takes, so that a folder of tests with single readings is summed up at about
// a thousand tests a second. Each end of a range then scatters by about 5 %
// of the range's width from seed to seed (0.5 to 0.8 % with 10 000 draws;
// bench/spread_bench.cpp, overviewRanges); "streuung" gives the finer ranges.
constexpr int overviewDraws = 250;

// The row of an evaluated test, with the spread when the record holds single
// readings; `date` as testDate (batch/TestDate.h) gives it. Zone edges that
// allow no RMS and Strehl (see EdgeFault) leave those figures NaN: "-" in the
// table, empty in CSV, null in JSON.
OverviewRow overviewRow(const std::string& file, const std::string& date, const TestRecord& test,
                        const Evaluation& evaluation);

enum class OverviewFormat { text, csv, json };

// The rows as an aligned table with a heading line, as CSV with a header row,
// or as a JSON array of objects. CSV and JSON keep every number exactly (the
// shortest text that reads back to the same double); the table rounds. When
// any row has a spread, the 5 % and 95 % values of P-V, RMS-LS and Strehl
// follow as further columns (empty or null for the rows without).
std::string formatOverview(std::span<const OverviewRow> rows, OverviewFormat format);

// "profil": the header row, then for every zone edge k = 0 … n the radius in mm
// and the wavefront, the report's reference parabola and the wavefront error
// in nm.
std::string profileCsv(const TestRecord& test, const Evaluation& evaluation);

// The printer's bytes as UTF-8 text: code page 437 converted, the line ends
// 13 10 as "\n", and the byte 243 that closes a unit bracket ("[µ]", "[ µ]")
// shown as µ, the character the screen shows there.
std::string printerTextToUtf8(std::string_view bytes);

// The shortest decimal text that reads back to exactly `value`.
std::string exactNumber(double value);

}  // namespace lumaret
