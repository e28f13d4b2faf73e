#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "console/Surface.h"

namespace lumaret::testing {

// Row `row` (from 1) of the surface's text grid, code page 437, without its
// trailing blanks.
inline std::string surfaceRow(const Surface& surface, int row) {
  std::string text;
  for (int column = 1; column <= Surface::columns; ++column) {
    text += static_cast<char>(surface.cell(row, column).character);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The 30 rows of a screen dump's text (UTF-8, one row a line, trailing blanks
// cut), rows the dump leaves out as "".
inline std::vector<std::string> screenRows(const std::string& dump) {
  std::vector<std::string> rows;
  std::istringstream text(dump);
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  rows.resize(Surface::rows);
  return rows;
}

}  // namespace lumaret::testing
