#pragma once

#include <filesystem>
#include <string>

#include "batch/BatchTest.h"
#include "batch/ProtocolFiguring.h"
#include "batch/ProtocolPage.h"
#include "documents/PdfDocument.h"

namespace lumaret {

// The test record as a PDF ("protokoll"): for each test a section of A4 pages
// with the header of the test, its figures (c1, the peak-to-valley error as
// 1/F, RMS and Strehl), the zone table of the printed report with every zone of
// a quantity on one row, the five diagrams drawn for paper as vector graphics
// (their legends from the values), the figuring (K, correction, glass to
// remove) and, as an appendix, exactly as the screen draws them. Every page ends with the program's name
// and version, the section and the page number. The pages of a section are
// those of the makers in TestProtocol.cpp (see batch/ProtocolPage.h).
class TestProtocol {
 public:
  // `created` is "YYYY-MM-DD hh:mm:ss" for the footers and the document's date,
  // or empty for now. Throws PdfError.
  TestProtocol(const std::filesystem::path& target, const std::string& created);

  // Adds the section of one evaluated test, read from `file`. Draws the
  // diagrams on the test's own console. Throws PdfError, BatchFileError.
  void add(const std::filesystem::path& file, BatchTest& test);

  int sections() const { return sections_; }

  // Completes the file (see PdfDocument::finish); with two tests or more, a
  // closing section compares them and shows the trend of 1/F and K.
  void finish();

 private:
  void drawSection(const ProtocolPages& pages, const std::string& footer);

  PdfDocument document_;
  std::string created_;
  int sections_ = 0;
  std::vector<MirrorHistoryPoint> history_;
};

}  // namespace lumaret
