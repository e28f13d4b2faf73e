#include "console/Surface.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/Font.h"

namespace lumaret {
namespace {

bool insideGrid(int row, int column) {
  return row >= 1 && row <= Surface::rows && column >= 1 && column <= Surface::columns;
}

std::size_t cellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * Surface::columns + (column - 1));
}

// For every byte of a glyph row, the eight pixels it sets as 0xFF and the
// others as 0, leftmost pixel (bit 0x80) first: a glyph row is then drawn by
// masking eight pixels of the colour at once instead of testing bit by bit.
using PixelMask = std::array<std::uint8_t, Surface::cellWidth>;
constexpr std::array<PixelMask, 256> glyphRowMasks = [] {
  std::array<PixelMask, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < Surface::cellWidth; ++x) {
      masks[static_cast<std::size_t>(bits)][static_cast<std::size_t>(x)] = (bits & (0x80 >> x)) != 0 ? 0xFF : 0;
    }
  }
  return masks;
}();

}  // namespace

// calloc gives zeroed bytes, which hold the pixel array of colour 0 (an array
// of bytes begins its life in the memory allocated for it); for a block this
// large they are fresh pages of the system, zeroed when first touched.
Surface::Surface() : pixels_(static_cast<Pixels*>(std::calloc(1, sizeof(Pixels)))) {
  if (!pixels_) throw std::bad_alloc();
}

// A copy takes the glyphs still to be drawn with it: its pixels and waiting
// cells show the same as the original's.
Surface::Surface(const Surface& other)
    : pixels_(static_cast<Pixels*>(std::malloc(sizeof(Pixels)))),
      cells_(other.cells_),
      waitingGlyphs_(other.waitingGlyphs_),
      anyGlyphWaiting_(other.anyGlyphWaiting_),
      changes_(other.changes_),
      blankAt_(other.blankAt_) {
  if (!pixels_) throw std::bad_alloc();
  pixels_->colours = other.pixels_->colours;
}

Surface& Surface::operator=(const Surface& other) {
  if (this != &other) {
    pixels_->colours = other.pixels_->colours;
    cells_ = other.cells_;
    waitingGlyphs_ = other.waitingGlyphs_;
    anyGlyphWaiting_ = other.anyGlyphWaiting_;
    changes_ = other.changes_;
    blankAt_ = other.blankAt_;
  }
  return *this;
}

void Surface::FreePixels::operator()(Pixels* pixels) const noexcept { std::free(pixels); }

std::uint8_t Surface::pixel(int x, int y) const {
  if (x < 0 || x >= width || y < 0 || y >= height) return 0;
  drawWaitingGlyphs();
  return pixels_->colours[static_cast<std::size_t>(y * width + x)];
}

void Surface::restore(const Surface& earlier) {
  pixels_->colours = earlier.pixels_->colours;
  cells_ = earlier.cells_;
  waitingGlyphs_ = earlier.waitingGlyphs_;
  anyGlyphWaiting_ = earlier.anyGlyphWaiting_;
  ++changes_;
}

void Surface::clear() {
  // Nothing drawn since the surface was made or last cleared: it is blank.
  if (changes_ == blankAt_) return;
  pixels_->colours.fill(0);
  cells_.fill(TextCell{});
  waitingGlyphs_.fill(0);
  anyGlyphWaiting_ = false;
  blankAt_ = ++changes_;
}

void Surface::putCharacter(int row, int column, std::uint8_t character, std::uint8_t colour) {
  if (!insideGrid(row, column)) return;
  const std::size_t index = cellIndex(row, column);
  cells_[index] = TextCell{character, colour, true};
  waitingGlyphs_[index / 64] |= std::uint64_t{1} << (index % 64);
  anyGlyphWaiting_ = true;
  ++changes_;
}

// Each waiting cell gets its glyph in its colour, the rest of the cell colour
// 0: the whole cell is replaced, whatever was drawn in it before.
void Surface::drawGlyphs() const {
  for (std::size_t word = 0; word < waitingWords; ++word) {
    for (std::uint64_t bits = waitingGlyphs_[word]; bits != 0; bits &= bits - 1) {
      const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      const TextCell& cell = cells_[index];
      const Glyph& glyph = cp437Font[cell.character];
      const std::size_t left = index % columns * cellWidth;
      const std::size_t top = index / columns * cellHeight;
      const std::uint64_t colourLanes = cell.colour * std::uint64_t{0x0101010101010101};
      for (std::size_t y = 0; y < std::size_t{cellHeight}; ++y) {
        std::uint8_t* line = &pixels_->colours[(top + y) * width + left];
        // Eight pixels at a time: the same colour byte in every lane, masked.
        std::uint64_t pixels = 0;
        std::memcpy(&pixels, glyphRowMasks[glyph[y]].data(), sizeof pixels);
        pixels &= colourLanes;
        std::memcpy(line, &pixels, sizeof pixels);
      }
    }
    waitingGlyphs_[word] = 0;
  }
  anyGlyphWaiting_ = false;
}

void Surface::scrollUp(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, rows);
  if (firstRow > lastRow) return;
  drawWaitingGlyphs();

  // Pixel rows of text rows firstRow + 1 … lastRow move up by one cell height.
  const auto rowStart = [](int row) {
    return static_cast<std::ptrdiff_t>((row - 1) * cellHeight * width);
  };
  auto& colours = pixels_->colours;
  std::copy(colours.begin() + rowStart(firstRow + 1), colours.begin() + rowStart(lastRow + 1),
            colours.begin() + rowStart(firstRow));
  std::fill(colours.begin() + rowStart(lastRow), colours.begin() + rowStart(lastRow + 1),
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
