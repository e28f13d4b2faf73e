/*
 * Turns a frame's margin, footer rise and type size into drawing calls for one footer line,
 * keeping no state between calls.
 */
#include "documents/PageLayout.h"

#include "documents/PdfDocument.h"

namespace lumaret {

namespace {

// The hairline over the footer: this far above its baseline, this wide.
constexpr double footerRuleRise = 3.5;
constexpr double footerRuleWidth = 0.15;

}  // namespace

void drawPageFooter(PdfDocument& document, const PageFrame& frame, const std::string& left,
                    const std::string& centre, const std::string& right, bool rule) {
  // Measured down from the top edge: on portrait A4, protocolFrame gives 297 - 10 = 287 mm and the
  // hairline 283.5, within the 6 mm the body leaves free.
  const double baseline = frame.footerBaseline(document.pageHeight());
  const double rightEdge = document.pageWidth() - frame.margin;
  if (rule) {
    document.line({frame.margin, baseline - footerRuleRise}, {rightEdge, baseline - footerRuleRise},
                  footerRuleWidth);
  }
  if (!left.empty()) document.text({frame.margin, baseline}, left, FontStyle::bold, frame.footerSize);
  // Centred on the page width, so its place doesn't depend on the other two parts.
  if (!centre.empty()) {
    document.text({document.pageWidth() / 2, baseline}, centre, FontStyle::regular, frame.footerSize,
                  TextAlign::centre);
  }
  if (!right.empty()) {
    document.text({rightEdge, baseline}, right, FontStyle::regular, frame.footerSize, TextAlign::right);
  }
}

}  // namespace lumaret
