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

// A CSV field: quoted, with its quotes doubled, where it holds a comma, a
// quote or a line break.
std::string csvText(const std::string& text);

// A JSON string: quotes and backslashes escaped, control characters as \u00XX.
std::string jsonText(const std::string& text);

}  // namespace lumaret
