#pragma once

#include <span>
#include <string>

#include "batch/Overview.h"
#include "evaluation/ReadingSpread.h"
#include "record/TestRecord.h"

namespace lumaret {

// "streuung": the spread of one test's figures, as the command prints it.
struct SpreadReportEntry {
  std::string file;  // as given on the command line
  const TestRecord* record = nullptr;
  ReadingSpread spread;
  SpreadSettings settings;
};

// The entries as text tables (UTF-8), as CSV with a header row, or as a JSON
// array of objects; CSV and JSON keep every number exactly.
std::string formatSpreadReport(std::span<const SpreadReportEntry> entries, OverviewFormat format);

// "1/F" of a peak-to-valley error in waves, F to two decimals; "-" for no error.
std::string inverseFigureText(double peakToValleyWaves);

}  // namespace lumaret
