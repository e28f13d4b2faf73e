#include <gtest/gtest.h>

#include <random>

#include "console/Font.h"
#include "console/Surface.h"

namespace lumaret {
namespace {

// True when the cell at row, column shows `character` in `colour` on colour 0.
bool cellShows(const Surface& surface, int row, int column, std::uint8_t character,
               std::uint8_t colour) {
  const Glyph& glyph = cp437Font[character];
  for (int y = 0; y < Surface::cellHeight; ++y) {
    for (int x = 0; x < Surface::cellWidth; ++x) {
      const bool set = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
      const int px = (column - 1) * Surface::cellWidth + x;
      const int py = (row - 1) * Surface::cellHeight + y;
      if (surface.pixel(px, py) != (set ? colour : 0)) return false;
    }
  }
  return true;
}

TEST(Surface, PutCharacterDrawsTheGlyphAndReplacesTheWholeCell) {
  Surface surface;
  // A graphics line through the cell must vanish where the glyph is clear.
  for (int x = 0; x < 8; ++x) surface.setPixel(x + 8, 16 + 7, 4);
  surface.putCharacter(2, 2, 'A', 14);
  EXPECT_TRUE(cellShows(surface, 2, 2, 'A', 14));
  const TextCell& cell = surface.cell(2, 2);
  EXPECT_EQ(cell.character, 'A');
  EXPECT_EQ(cell.colour, 14);
  EXPECT_TRUE(cell.written);
  // The neighbours are untouched.
  EXPECT_FALSE(surface.cell(2, 1).written);
  EXPECT_EQ(surface.pixel(7, 16 + 7), 0);
  EXPECT_EQ(surface.pixel(16, 16 + 7), 0);
}

TEST(Surface, CornersOfTheGridAndCellsOutsideIt) {
  Surface surface;
  surface.putCharacter(30, 80, 0xDB, 15);  // the full block fills the cell
  EXPECT_EQ(surface.pixel(639, 479), 15);
  EXPECT_EQ(surface.pixel(632, 464), 15);
  const std::uint64_t before = surface.changeCount();
  surface.putCharacter(0, 1, 'X', 15);
  surface.putCharacter(31, 1, 'X', 15);
  surface.putCharacter(1, 81, 'X', 15);
  EXPECT_EQ(surface.changeCount(), before);
  EXPECT_FALSE(surface.cell(0, 1).written);
  EXPECT_EQ(surface.pixel(-1, 0), 0);
  EXPECT_EQ(surface.pixel(640, 0), 0);
}

TEST(Surface, ScrollUpMovesRowsAndClearsTheLastOne) {
  Surface surface;
  for (int row = 1; row <= 30; ++row) {
    surface.putCharacter(row, 1, static_cast<std::uint8_t>('A' + row - 1), 7);
  }
  surface.scrollUp(1, 29);
  for (int row = 1; row <= 28; ++row) {
    EXPECT_EQ(surface.cell(row, 1).character, 'A' + row) << "row " << row;
    EXPECT_TRUE(cellShows(surface, row, 1, static_cast<std::uint8_t>('A' + row), 7));
  }
  EXPECT_FALSE(surface.cell(29, 1).written);
  EXPECT_TRUE(cellShows(surface, 29, 1, ' ', 0));
  // Row 30 stays where it is.
  EXPECT_EQ(surface.cell(30, 1).character, 'A' + 29);
  EXPECT_TRUE(cellShows(surface, 30, 1, 'A' + 29, 7));
}

TEST(Surface, ClearBlanksPixelsAndCells) {
  Surface surface;
  surface.putCharacter(5, 5, 'Z', 2);
  surface.setPixel(320, 240, 9);
  surface.clear();
  EXPECT_FALSE(surface.cell(5, 5).written);
  EXPECT_EQ(surface.cell(5, 5).character, ' ');
  for (std::uint8_t p : surface.pixels()) ASSERT_EQ(p, 0);
}

// Glyphs are drawn when the pixels are next used. A surface whose pixels are
// read after every step (each glyph drawn at once) and one read only at the
// end must agree, in pixels and cells, after any mix of printing, drawing,
// scrolling, clearing, copying and restoring over the same few cells.
TEST(Surface, GlyphsDrawnLaterShowTheSameAsGlyphsDrawnAtOnce) {
  std::mt19937 random(31);
  const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Surface atOnce;
  Surface later;
  Surface atOnceSaved;
  Surface laterSaved;
  for (int step = 0; step < 4000; ++step) {
    // Rows 1–3 and columns 1–3: every step meets the cells of the others.
    const int row = 1 + below(3);
    const int column = 1 + below(3);
    const int x = below(3 * Surface::cellWidth);
    const int y = below(3 * Surface::cellHeight);
    const auto colour = static_cast<std::uint8_t>(below(16));
    switch (below(20)) {
      case 9:
        // Reading draws what waits: later has glyphs of both kinds after it.
        ASSERT_TRUE(later.pixels() == atOnce.pixels()) << "step " << step;
        break;
      case 0:
        atOnce.scrollUp(1, 3);
        later.scrollUp(1, 3);
        break;
      case 1:
        atOnce.clear();
        later.clear();
        break;
      case 2:
        atOnceSaved = atOnce;
        laterSaved = later;
        break;
      case 3:
        atOnce.restore(atOnceSaved);
        later.restore(laterSaved);
        break;
      case 4: {
        // A copy goes on in place of its original.
        Surface copy(later);
        later = copy;
        break;
      }
      case 5:
        atOnce.pixelsToDraw()[static_cast<std::size_t>(y * Surface::width + x)] = colour;
        later.pixelsToDraw()[static_cast<std::size_t>(y * Surface::width + x)] = colour;
        break;
      case 6:
      case 7:
      case 8:
      case 10:
        atOnce.setPixel(x, y, colour);
        later.setPixel(x, y, colour);
        break;
      default: {
        const auto character = static_cast<std::uint8_t>(below(256));
        atOnce.putCharacter(row, column, character, colour);
        later.putCharacter(row, column, character, colour);
        break;
      }
    }
    (void)atOnce.pixels();
    (void)atOnceSaved.pixels();
  }
  ASSERT_TRUE(atOnce.pixels() == later.pixels());
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 3; ++column) {
      EXPECT_EQ(atOnce.cell(row, column).character, later.cell(row, column).character);
      EXPECT_EQ(atOnce.cell(row, column).colour, later.cell(row, column).colour);
      EXPECT_EQ(atOnce.cell(row, column).written, later.cell(row, column).written);
    }
  }
  EXPECT_EQ(atOnce.changeCount(), later.changeCount());
}

}  // namespace
}  // namespace lumaret
