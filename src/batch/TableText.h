#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumaret {

// Text pieces of the batch commands' tables and machine formats (UTF-8).

// Characters, not bytes, of a UTF-8 text: the width it takes in a table.
std::size_t textWidth(std::string_view text);

// The text with blanks in front of it (padLeft) or behind it (padRight) to
// `columns` characters; a longer text is left as it is.
std::string padLeft(const std::string& text, std::size_t columns);
std::string padRight(const std::string& text, std::size_t columns);

// A column's heading in the output's language (documentText) and the width
// its column takes at least: that of the German heading, so that the numbers
// stand in the same columns in every language. The catalogue keeps such
// English headings no wider than the German ones (flag "lumaret-column").
struct ColumnHeading {
  std::string text;
  std::size_t width = 0;
};
ColumnHeading columnHeading(std::string_view german);

// A CSV field: quoted, with its quotes doubled, where it holds a comma, a
// quote or a line break.
std::string csvText(const std::string& text);

// A JSON string: quotes and backslashes escaped, control characters as \u00XX.
std::string jsonText(const std::string& text);

}  // namespace lumaret
