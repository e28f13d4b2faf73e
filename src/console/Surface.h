#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace lumaret {

// One colour of the default EGA/VGA 16-colour palette.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// Colour numbers 0 to 15: black, blue, green, cyan, red, magenta, brown, light
// grey, dark grey, light blue, light green, light cyan, light red, light
// magenta, yellow, white.
inline constexpr std::array<Rgb, 16> palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// A place in the 80 × 30 text grid, counted from 1.
struct Cell {
  int row = 1;
  int column = 1;
  constexpr bool operator==(const Cell&) const = default;
};

// What the text layer knows of one 8 × 16 cell: the code page 437 character last
// printed into it and its colour. `written` is false for a cell cleared since;
// a cleared cell holds a blank in colour 0.
struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t colour = 0;
  bool written = false;
};

// The 640 × 480 surface with its 80 × 30 text grid. Pixels hold colour numbers
// 0 to 15. Text rows and columns count from 1, as the console does.
//
// A printed character's glyph is drawn into the pixels when they are next
// read or drawn on, not when it is printed: a run whose screens nobody looks
// at (headless, without dumps) never draws them. Every way to the pixels
// draws the waiting glyphs first, so what they show is the same as if each
// had been drawn at once. Reading a surface may therefore write to it: like
// the console that owns it, a surface is used by one thread at a time.
class Surface {
 public:
  Surface();
  Surface(const Surface& other);
  Surface& operator=(const Surface& other);
  ~Surface() = default;

  static constexpr int width = 640;
  static constexpr int height = 480;
  static constexpr int rows = 30;
  static constexpr int columns = 80;
  static constexpr int cellWidth = 8;
  static constexpr int cellHeight = 16;

  // Colour of a pixel; 0 outside the surface.
  std::uint8_t pixel(int x, int y) const;
  // Sets a pixel; a pixel outside the surface is ignored. Inline: lines are
  // drawn pixel by pixel.
  void setPixel(int x, int y, std::uint8_t colour) {
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    drawWaitingGlyphs();
    pixels_->colours[static_cast<std::size_t>(y * width + x)] = colour;
    ++changes_;
  }

  // The row-major pixels (offset y · width + x) to be set directly by a
  // drawing that has clipped itself to the surface, such as a line walked by
  // its offsets; counts one change for all it sets.
  std::span<std::uint8_t, width * height> pixelsToDraw() {
    drawWaitingGlyphs();
    ++changes_;
    return pixels_->colours;
  }

  // Everything to colour 0, every cell blank and unwritten; no change when
  // the surface is blank already.
  void clear();

  // Pixels and cells back as they were in `earlier`, counted as a change.
  void restore(const Surface& earlier);

  // Draws `character` into the cell at row, column: the glyph in `colour`, the
  // rest of the cell in colour 0. A cell outside the grid is ignored.
  void putCharacter(int row, int column, std::uint8_t character, std::uint8_t colour);

  // Moves text rows firstRow + 1 … lastRow (pixels and cells) up by one row and
  // clears lastRow.
  void scrollUp(int firstRow, int lastRow);

  const TextCell& cell(int row, int column) const;

  // Row-major pixels, width × height colour numbers.
  const std::array<std::uint8_t, width * height>& pixels() const {
    drawWaitingGlyphs();
    return pixels_->colours;
  }

  // Counts every change, so a device can tell cheaply whether to redraw.
  std::uint64_t changeCount() const { return changes_; }

 private:
  // The pixels on the heap, in memory the system hands out zeroed: a page of
  // them costs its fault and its memory only when it is drawn on, so a start
  // that shows one screen does not touch 300 KB first.
  struct Pixels {
    std::array<std::uint8_t, width * height> colours;
  };
  struct FreePixels {
    void operator()(Pixels* pixels) const noexcept;
  };
  std::unique_ptr<Pixels, FreePixels> pixels_;
  std::array<TextCell, rows * columns> cells_{};
  // The cells printed since the pixels were last drawn: one bit a cell, in
  // the order of cells_; their glyphs are drawn from cells_ when the pixels
  // are next used.
  static constexpr std::size_t waitingWords = (rows * columns + 63) / 64;
  mutable std::array<std::uint64_t, waitingWords> waitingGlyphs_{};
  mutable bool anyGlyphWaiting_ = false;
  void drawWaitingGlyphs() const {
    if (anyGlyphWaiting_) drawGlyphs();
  }
  void drawGlyphs() const;
  std::uint64_t changes_ = 0;
  std::uint64_t blankAt_ = 0;  // changes_ when the surface was last blank
};

}  // namespace lumaret
