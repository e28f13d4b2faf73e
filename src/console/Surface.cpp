#include "console/Surface.h"

#include <algorithm>

#include "console/Font.h"

namespace lumaret {
namespace {

bool insideGrid(int row, int column) {
  return row >= 1 && row <= Surface::rows && column >= 1 && column <= Surface::columns;
}

std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * Surface::columns + (column - 1));
}

}  // namespace

std::uint8_t Surface::pixel(int x, int y) const {
  if (x < 0 || x >= width || y < 0 || y >= height) return 0;
  return pixels_[static_cast<std::size_t>(y * width + x)];
}

void Surface::setPixel(int x, int y, std::uint8_t colour) {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  pixels_[static_cast<std::size_t>(y * width + x)] = colour;
  ++changes_;
}

void Surface::clear() {
  pixels_.fill(0);
  cells_.fill(TextCell{});
  ++changes_;
}

void Surface::putCharacter(int row, int column, std::uint8_t character, std::uint8_t colour) {
  if (!insideGrid(row, column)) return;
  const Glyph& glyph = cp437Font[character];
  const int left = (column - 1) * cellWidth;
  const int top = (row - 1) * cellHeight;
  for (int y = 0; y < cellHeight; ++y) {
    std::uint8_t* line = &pixels_[static_cast<std::size_t>((top + y) * width + left)];
    for (int x = 0; x < cellWidth; ++x) {
      const bool set = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
      line[x] = set ? colour : 0;
    }
  }
  cells_[cellIndex(row, column)] = TextCell{character, colour, true};
  ++changes_;
}

void Surface::scrollUp(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows);
  if (firstRow > lastRow) return;

  // Pixel rows of text rows firstRow + 1 … lastRow move up by one cell height.
  const auto rowStart = [](int row) {
    return static_cast<std::ptrdiff_t>((row - 1) * cellHeight * width);
  };
  std::copy(pixels_.begin() + rowStart(firstRow + 1), pixels_.begin() + rowStart(lastRow + 1),
            pixels_.begin() + rowStart(firstRow));
  std::fill(pixels_.begin() + rowStart(lastRow), pixels_.begin() + rowStart(lastRow + 1),
            std::uint8_t{0});

  const auto cellStart = [](int row) { return static_cast<std::ptrdiff_t>(cellIndex(row, 1)); };
  std::copy(cells_.begin() + cellStart(firstRow + 1), cells_.begin() + cellStart(lastRow + 1),
            cells_.begin() + cellStart(firstRow));
  std::fill(cells_.begin() + cellStart(lastRow), cells_.begin() + cellStart(lastRow + 1),
            TextCell{});
  ++changes_;
}

const TextCell& Surface::cell(int row, int column) const {
  static const TextCell outside{};
  if (!insideGrid(row, column)) return outside;
  return cells_[cellIndex(row, column)];
}

}  // namespace lumaret
