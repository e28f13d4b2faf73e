#pragma once

#include <filesystem>
#include <string>

#include "documents/CouderMask.h"
#include "documents/PdfDocument.h"

namespace lumaret {

// How the mask's edges came about, for the texts.
enum class MaskEdgeSource { equalArea, given };

// The mask as text (UTF-8): the mirror, the rule of the edges, the answers to
// the data entry's prompts in their order, and per zone its edges, mean radius
// and ideal readings for a fixed and a moving light source.
std::string maskSummary(const CouderMask& mask, MaskEdgeSource source);

// Writes the template at 1:1 on A4: the data, the mirror's outline and the
// openings to cut, and on every page a 100 mm scale bar with the words to check
// it by. A mask too large for one page is split over pages that overlap and
// carry numbered alignment marks, after a first page with the data and a plan
// of the pages. Throws PdfError.
void writeMaskTemplate(const CouderMask& mask, MaskEdgeSource source,
                       const std::filesystem::path& target, const PdfMetadata& metadata);

// Draws the scale bar: 100 mm from `topLeft`, 3 mm high, with its words to
// the right. Every document page of the program that must print at 1:1 has one.
void drawScaleBar(PdfDocument& document, PointMm topLeft);

}  // namespace lumaret
