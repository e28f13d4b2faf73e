#pragma once

#include <string>
#include <string_view>

#include "base/Cp437.h"
#include "console/NumberFormat.h"
#include "documents/PageGeometry.h"

namespace lumaret::protocol {

// Small text helpers of the test record's pages.

inline double pointsToMm(double points) { return points / pointsPerMillimetre; }

inline std::string utf8(const std::string& cp437Text) { return utf8FromCp437(cp437Text); }

inline std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A number through one of the report's masks, without the blanks of its field.
inline std::string masked(std::string_view mask, double value) { return trimmed(formatUsing(mask, value)); }

}  // namespace lumaret::protocol
