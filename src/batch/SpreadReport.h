#pragma once

#include <span>
#include <string>
#include <vector>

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

// What a reader of the spread must know beside its numbers (UTF-8, German),
// one sentence each: zone edges that leave no RMS and Strehl, readings without scatter and the least scatter taken,
// how the repeats were found, a bootstrap not shown and why, and the bias of
// the median peak-to-valley error. The text, the JSON ("hinweise") and the
// test record show the same.
std::vector<std::string> spreadNotes(const ReadingSpread& spread);

// Why a test's zone edges leave it without RMS and Strehl (see EdgeFault), in
// the words of the documents (UTF-8); empty for none.
std::string edgeFaultText(EdgeFault fault);

// The message of error 6 (a result that is no finite number), the reason a
// draw gives no result, as the error exit names it in the chosen language
// (UTF-8).
std::string overflowText();

// True when the spread has a bootstrap to show (see BootstrapAbsence).
bool bootstrapShown(const ReadingSpread& spread);

// "1/F" of a peak-to-valley error in waves, F to two decimals; "-" for no error.
std::string inverseFigureText(double peakToValleyWaves);

}  // namespace lumaret
