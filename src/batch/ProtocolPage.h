#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/BatchTest.h"
#include "documents/PageLayout.h"
#include "documents/PdfDocument.h"
#include "evaluation/ReadingSpread.h"

namespace lumaret {

// One page of a test's section in the test record ("protokoll"). A page takes
// what it shows when it is made, where anything may fail, and only draws in
// `draw`: so a test that fails leaves no part of its section in the document.
// The protocol draws every page's footer (program, section, page number).
class ProtocolPage {
 public:
  virtual ~ProtocolPage() = default;
  virtual PageOrientation orientation() const { return PageOrientation::portrait; }
  // Draws the page inside `body`, the page's margins less the footer; text
  // never leaves it.
  virtual void draw(PdfDocument& document, const PageBox& body) const = 0;
};

using ProtocolPages = std::vector<std::unique_ptr<ProtocolPage>>;

// What the pages of one test's section are made from.
struct ProtocolSubject {
  const std::filesystem::path& file;  // as given on the command line
  BatchTest& test;                    // loaded and evaluated
  std::string name;                   // the test's name (UTF-8), for headings
  // The document, for measuring text (textWidth) while a page is made; a
  // maker draws nothing on it.
  PdfDocument& document;
  // The Monte Carlo means the summary's spread drew, which the figuring's
  // range of K draws again otherwise.
  KeptMeanDraws& meanDraws;
};

// Adds the pages of one kind for `subject` to `pages`, none where the kind
// does not apply. Throws PdfError, BatchFileError.
using ProtocolPageMaker = void (*)(const ProtocolSubject& subject, ProtocolPages& pages);

// The pages of the summary: the header, the result, the spread and the zone
// table (on a landscape page of its own when it does not fit the first).
void addSummaryPages(const ProtocolSubject& subject, ProtocolPages& pages);
// The page of the five diagrams, drawn for paper.
void addDiagramPages(const ProtocolSubject& subject, ProtocolPages& pages);
// The page of the simulated shadows: the knife-edge view at each zone's null
// and a Ronchigram.
void addShadowPages(const ProtocolSubject& subject, ProtocolPages& pages);
// The appendix: the five diagrams as the screen draws them.
void addScreenImagePages(const ProtocolSubject& subject, ProtocolPages& pages);

}  // namespace lumaret
