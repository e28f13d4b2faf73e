#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// The ".dat" file of a test: a header line (remark, aperture, radius of
// curvature, zone count, focal length, Airy radius, light source), the inner
// zone edge, then thirteen numbers per zone, one a line. Load and save are
// loadTestData and saveTestData of testdata/TestData.h.

// Numbers on each zone's thirteen lines.
inline constexpr int dataFileLinesPerZone = 13;

// The full name of a data file: directory, "\", name, ".dat".
std::string dataFilePath(std::string_view directory, std::string_view name);

// A text as the save writes it between double quotes: every double quote
// becomes an apostrophe, so that the item reads back whole.
std::string dataFileText(std::string_view text);

}  // namespace lumaret
