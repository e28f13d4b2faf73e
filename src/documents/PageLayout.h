#pragma once

#include <string>

#include "documents/PageGeometry.h"

namespace lumaret {

class PdfDocument;

// The page layout of every document the program writes, in one place: the A4
// sheet, the frame each kind of document keeps on it, and the type sizes.
// Distances are millimetres from the top left corner of the page, type sizes
// points.

inline constexpr double a4ShortSide = 210;
inline constexpr double a4LongSide = 297;

// The rectangle text and drawings stay inside.
struct PageBox {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// The frame of a kind of document: a margin on every side, and a footer line
// whose baseline stands `footerRise` above the lower edge; the body ends
// `footerRoom` above that baseline.
struct PageFrame {
  double margin = 0;
  double footerRise = 0;
  double footerRoom = 0;
  double footerSize = 0;  // pt

  double footerBaseline(double pageHeight) const { return pageHeight - footerRise; }
  // The body of a page `pageWidth` × `pageHeight` mm: inside the margins and
  // above the footer.
  PageBox body(double pageWidth, double pageHeight) const {
    return {margin, margin, pageWidth - margin, footerBaseline(pageHeight) - footerRoom};
  }
};

// The test record: 15 mm all round, the footer 10 mm above the lower edge.
inline constexpr PageFrame protocolFrame{15, 10, 6, 7};
// The mask template: 10 mm all round (the 190 mm windows of a split mask fill
// the width between them), the footer 5 mm above the lower edge.
inline constexpr PageFrame maskFrame{10, 5, 4, 7};

// The type sizes of the documents.
struct TypeSizes {
  double title = 0;
  double heading = 0;
  double text = 0;
  double small = 0;
  double lineStep = 0;  // mm between lines of `text`
};

inline constexpr TypeSizes protocolType{15, 10.5, 9, 7, 4.8};
inline constexpr TypeSizes maskType{13, 8.5, 8.5, 7, 3.8};

// A footer of up to three parts on the open page of `document`: the left part
// bold at the left margin, the middle one centred, the right one ending at the
// right margin, over a hairline when `rule` is set. Drawn from the page's own
// size, so a landscape page has it at its own foot.
void drawPageFooter(PdfDocument& document, const PageFrame& frame, const std::string& left,
                    const std::string& centre, const std::string& right, bool rule = true);

}  // namespace lumaret
