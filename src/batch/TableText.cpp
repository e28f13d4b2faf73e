/*
 * Measures and pads UTF-8 table cells by character, and quotes text for CSV and JSON. Padding and
 * headings both rest on textWidth, so umlauts do not shift a column.
 */
#include "batch/TableText.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/ScreenText.h"

namespace lumaret {

std::size_t textWidth(std::string_view text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: "ü" is two bytes but counts
  // as 1.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string padLeft(const std::string& text, std::size_t columns) {
  const std::size_t used = textWidth(text);
  // The comparison comes first because the counts are unsigned: 5 - 7 would wrap to a huge number
  // of blanks.
  return used >= columns ? text : std::string(columns - used, ' ') + text;
}

std::string padRight(const std::string& text, std::size_t columns) {
  const std::size_t used = textWidth(text);
  return used >= columns ? text : text + std::string(columns - used, ' ');
}

ColumnHeading columnHeading(std::string_view german) {
  if (german.empty()) return {};
  ColumnHeading heading{documentText(german), textWidth(german)};
  heading.width = std::max(heading.width, textWidth(heading.text));
  return heading;
}

std::string csvText(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string jsonText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Where char is signed, the bytes of an umlaut are negative and would pass the test for
    // control characters below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\u%04x", byte);
      quoted += escape.data();
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace lumaret
