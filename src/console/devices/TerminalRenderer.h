#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/Surface.h"

namespace lumaret {

// How the graphics of the surface (every pixel outside the text cells) reach
// the terminal.
enum class TerminalGraphics {
  braille,        // 2 × 4 dots a cell, each dot standing for 4 × 4 pixels
  quarterBlocks,  // 2 × 2 quarters a cell, each standing for 4 × 8 pixels
  pixels,         // an image (sixel or kitty) under the text cells; cells hold text only
};

// One character cell of the terminal: a Unicode character in two colour
// numbers of the surface palette.
struct TerminalCell {
  char32_t glyph = U' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const TerminalCell&) const = default;
};

using TerminalFrame = std::array<TerminalCell, Surface::rows * Surface::columns>;

// The 80 × 30 cells that show the surface. A text cell that was written shows
// its character in its colour; any other cell shows its pixels as braille dots
// or quarter blocks, a dot or quarter lit when any of its pixels is not colour
// 0 (so a line one pixel thin still shows), the cell in the colour most of its
// lit pixels have (the higher colour number on a tie). With `pixels` those
// cells are blank, for the image to show through.
TerminalFrame terminalFrame(const Surface& surface, TerminalGraphics graphics);

// terminalFrame of one surface after another, working out again only the cells
// whose pixels or text changed since the last frame (or all of them after the
// first frame or a change of `graphics`), which a c1 step needs on a diagram
// where only a few cells change.
class TerminalFrames {
 public:
  const TerminalFrame& frame(const Surface& surface, TerminalGraphics graphics);

 private:
  TerminalFrame frame_{};
  std::array<std::uint8_t, Surface::width * Surface::height> pixels_{};
  std::array<TextCell, Surface::rows * Surface::columns> cells_{};
  TerminalGraphics graphics_ = TerminalGraphics::braille;
  bool valid_ = false;
};

// The SGR parameter that sets surface colour `colour` as the foreground, or as
// the background: the 16 ANSI colours in the order of the surface palette.
int foregroundCode(std::uint8_t colour);
int backgroundCode(std::uint8_t colour);

// Turns the frame the terminal shows into the next one, writing only the cells
// that look different. The sequences assume the cursor hidden and autowrap off.
class TerminalRenderer {
 public:
  // The escape sequences and UTF-8 text that make the terminal show `frame`;
  // after invalidate (and the first time) the whole screen, else only the
  // cells that differ from the frame last given, so an unchanged frame gives "".
  std::string update(const TerminalFrame& frame);

  // The terminal's contents are unknown (resized, cleared, continued after a
  // stop): the next update draws every cell.
  void invalidate() { valid_ = false; }

  // Where the 80 × 30 cells stand in the terminal: `top` rows and `left`
  // columns from its top left corner, so that a larger terminal shows the
  // screen centred. A change redraws everything.
  void setOrigin(int top, int left);
  // The cursor movement to the top left cell of the screen.
  std::string originPosition() const;

 private:
  int top_ = 0;
  int left_ = 0;
  TerminalFrame shown_{};
  bool valid_ = false;
};

// The graphics of the surface as an image for a pixel protocol: the pixels
// outside the text cells, with colour 0 and every written text cell left
// transparent (255), so the terminal's own text and background show there.
// Row-major, Surface::width × Surface::height colour numbers.
std::vector<std::uint8_t> graphicsPixels(const Surface& surface);

// True when the image holds no pixel at all to show.
bool blankGraphics(const std::vector<std::uint8_t>& image);

// A sixel image of the first `rows` text rows of `image` (as graphicsPixels
// gives it), scaled by nearest neighbour to cells of cellWidth × cellHeight
// pixels, transparent where the image is; to be written with the cursor at the
// top left cell.
std::string sixelImage(const std::vector<std::uint8_t>& image, int cellWidth, int cellHeight,
                       int rows = Surface::rows);

// The kitty graphics commands that show `image` as image `id`, stretched over
// the 80 × 30 cells from the cursor (at the top left cell), under the text:
// zlib-compressed RGBA in chunks of 4096 base64 bytes. The cursor stays put.
std::string kittyImage(const std::vector<std::uint8_t>& image, int id);

// The kitty command that removes image `id` and its placements.
std::string kittyDelete(int id);

// The message of a terminal smaller than 80 × 30, for one of `columns` ×
// `rows`: German, then English where all of it fits too, each broken between
// words into lines of at most `columns` characters (a word longer than that is
// broken inside), at most `rows` lines. UTF-8.
std::vector<std::string> tooSmallLines(int columns, int rows);

}  // namespace lumaret
