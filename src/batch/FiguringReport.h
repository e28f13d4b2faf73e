#pragma once

#include <optional>
#include <span>
#include <string>

#include "batch/Overview.h"
#include "figuring/Figuring.h"

namespace lumaret {

// "figur": the analysis of each test as a text, CSV or JSON. Texts are UTF-8.
struct FiguringEntry {
  std::string file;  // as given on the command line
  std::string date;  // see testDate
  std::string lightSource;
  Figuring figuring;
};

// The verdict in words, as the text shows it ("unterkorrigiert",
// "überkorrigiert", "im Ziel"), and as CSV and JSON write it
// ("unterkorrigiert", "ueberkorrigiert", "im_ziel").
std::string verdictText(Verdict verdict);
std::string verdictKey(Verdict verdict);

// Text: per test its figures and a table of the zone edges. CSV: one row per
// zone edge, the test's figures repeated on each. JSON: an array of one object
// per test, its zone edges in "zonen". CSV and JSON keep numbers exact.
std::string formatFiguring(std::span<const FiguringEntry> entries, OverviewFormat format);

// "verlauf": one test of a mirror's history.
struct HistoryEntry {
  std::string file;
  std::string date;
  std::optional<double> figure;  // F: the peak-to-valley error is 1 / F waves
  double rmsLeastSquares = 0;    // mm; both NaN where the zone edges allow
  double strehl = 1;             // neither (see EdgeFault)
  // Nothing when no conic can be fitted (one zone, an edge fault).
  std::optional<double> conicConstant;
  std::optional<double> correction;  // per cent of the paraboloid
};

// The tests as given (in date order), each with its change since the one
// before: of the peak-to-valley error in waves (1/F), the RMS, Strehl, K and
// the correction. The first test, and a figure either test lacks, has no change.
std::string formatHistory(std::span<const HistoryEntry> entries, OverviewFormat format);

}  // namespace lumaret
