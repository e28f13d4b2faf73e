/*
 * Tests how a Surface becomes terminal output. Drawing on the surface is turned into a
 * TerminalFrame, a grid of glyph, foreground and background, which is checked cell by cell or
 * passed to a TerminalRenderer that returns the bytes to write. Those bytes are judged by what
 * they would show: ScreenModel replays the control sequences, and small decoders turn sixel and
 * kitty images back into pixels. A renderer and its ScreenModel both remember what came before, so
 * updates must be applied in the order they were made. The last test checks how the message for
 * too small a terminal is wrapped and cut.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "console/devices/TerminalRenderer.h"

namespace lumaret {
namespace {

constexpr int rows = Surface::rows;
constexpr int columns = Surface::columns;

// Row and column count from 1, as on the surface, while the frame is stored row by row from index
// 0. Row 2, column 1 is index 80. Callers keep both within the grid.
const TerminalCell& cellAt(const TerminalFrame& frame, int row, int column) {
  return frame[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

// The text is converted to code page 437 first, so that one byte is one cell. An ä is two bytes in
// UTF-8 but takes one column here; without the conversion everything after it would stand too far
// right.
void putText(Surface& surface, int row, int column, const std::string& utf8, std::uint8_t colour) {
  const std::string text = cp437(utf8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    surface.putCharacter(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), colour);
  }
}

// Crosses all 80 cells of one text row. With cells 16 pixels high, y 100 is 6 * 16 + 4, so the
// line runs through row 7.
void horizontalLine(Surface& surface, int y, std::uint8_t colour) {
  for (int x = 0; x < Surface::width; ++x) surface.setPixel(x, y, colour);
}

// Lights 16 pixels in each of the 30 cells it passes, which decides the colour where it crosses a
// horizontal line.
void verticalLine(Surface& surface, int x, std::uint8_t colour) {
  for (int y = 0; y < Surface::height; ++y) surface.setPixel(x, y, colour);
}

// A small terminal: the cursor moves, colours set, the screen cleared and
// UTF-8 characters written, which is all the renderer may use.
class ScreenModel {
 public:
  ScreenModel() { clear(); }

  // Reads one control sequence or one UTF-8 character per pass. Cursor, colours and cells stay as
  // they are between calls, so the bytes of a later update land on the screen left by the earlier
  // ones. A failed ASSERT leaves only this function, and the calling test goes on.
  void apply(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "only control sequences are expected";
        // Parameters run up to the first byte from 0x40 to 0x7e, which names the command.
        // "\x1b[3;5H" is split into "3;5" and 'H'.
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        // A sequence cut off at the end of the bytes fails here, before bytes[end] is read.
        ASSERT_LT(end, bytes.size());
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      // The loop counts on decodeUtf8 to move i past the character, since nothing else on this
      // path does.
      const auto codePoint = decodeUtf8(bytes, i);
      ASSERT_TRUE(codePoint);
      ASSERT_GE(*codePoint, U' ') << "no control characters in the output";
      ASSERT_LT(column_, columns) << "written past the last column";
      TerminalCell& cell = cells_[static_cast<std::size_t>(row_ * columns + column_)];
      cell = {*codePoint, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
      // The cursor stops at the last column, index 79. One more character without a cursor move
      // would overwrite that cell and not begin a new row.
      if (column_ < columns - 1) ++column_;
    }
  }

  // True when every cell looks as in `frame` (the colour of a blank aside).
  bool shows(const TerminalFrame& frame) const {
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const TerminalCell& want = frame[i];
      const TerminalCell& got = cells_[i];
      if (got.glyph != want.glyph || got.background != want.background) return false;
      // A space shows nothing but its background, so a cleared cell with foreground 0 also matches
      // a blank that asks for foreground 7.
      if (want.glyph != U' ' && got.foreground != want.foreground) return false;
    }
    return true;
  }

 private:
  void clear() {
    for (TerminalCell& cell : cells_) cell = {U' ', 0, 0};
  }

  // The list starts with one 0 and each semicolon opens another, so "3;5" gives 3 and 5, and no
  // parameters at all give a single 0. That makes a bare 'm' a reset. Commands and colour codes
  // not handled here fail the test, which keeps the renderer to this small set.
  void control(const std::string& parameters, char final) {
    std::vector<int> numbers{0};
    for (const char c : parameters) {
      if (c == ';') numbers.push_back(0);
      else numbers.back() = numbers.back() * 10 + (c - '0');
    }
    if (final == 'H') {
      // Positions in the sequence count from 1 and the model's from 0: "3;5H" sets row 2, column
      // 4. Without two numbers the cursor goes to the top left.
      row_ = numbers.size() > 1 ? numbers[0] - 1 : 0;
      column_ = numbers.size() > 1 ? numbers[1] - 1 : 0;
    } else if (final == 'J') {
      // Only the clear of the whole screen is accepted. It leaves the cursor where it is and sets
      // every background to 0, whatever colour is current.
      EXPECT_EQ(numbers[0], 2);
      clear();
    } else if (final == 'm') {
      // Codes act one after another, so a 0 resets only what came before it in the list. For
      // "40;93", 40 sets background 0, then 93 gives fromAnsi(3) + 8 = 6 + 8 = 14.
      for (const int n : numbers) {
        if (n == 0) foreground_ = 7, background_ = 0;
        else if (n >= 30 && n <= 37) foreground_ = fromAnsi(n - 30);
        else if (n >= 90 && n <= 97) foreground_ = fromAnsi(n - 90) + 8;
        else if (n >= 40 && n <= 47) background_ = fromAnsi(n - 40);
        else ADD_FAILURE() << "unexpected SGR " << n;
      }
    } else {
      ADD_FAILURE() << "unexpected control sequence " << final;
    }
  }

  // ANSI counts red as 1 and blue as 4, the surface the other way round, so the table swaps the
  // lowest and the highest of the three bits: 1 becomes 4, 3 becomes 6, and 2 stays. The argument
  // must be 0 to 7, which the ranges in control ensure.
  static int fromAnsi(int ansi) {
    static constexpr int surfaceColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return surfaceColour[ansi];
  }

  TerminalFrame cells_{};
  // Row and column count from 0. The colours are surface colours, not ANSI ones, and start as a
  // reset leaves them.
  int row_ = 0, column_ = 0, foreground_ = 7, background_ = 0;
};

TEST(TerminalRenderer, TextCellsShowTheirCharacterInTheirColour) {
  Surface surface;
  horizontalLine(surface, 20, 2);  // graphics under row 2: the text covers them
  // Twenty characters fill columns 1 to 20, with the ä counted once, so µ stands in column 17 and
  // column 21 is the first without text. The arrows are bytes 24 and 25 in code page 437 and must
  // come back as arrows, not as control characters.
  putText(surface, 2, 1, "Längsaberration µ ↑↓", 14);
  const TerminalFrame frame = terminalFrame(surface, TerminalGraphics::braille);
  EXPECT_EQ(cellAt(frame, 2, 1), (TerminalCell{U'L', 14, 0}));
  EXPECT_EQ(cellAt(frame, 2, 2), (TerminalCell{U'ä', 14, 0}));
  EXPECT_EQ(cellAt(frame, 2, 17), (TerminalCell{U'µ', 14, 0}));
  EXPECT_EQ(cellAt(frame, 2, 19), (TerminalCell{U'↑', 14, 0}));
  EXPECT_EQ(cellAt(frame, 2, 20), (TerminalCell{U'↓', 14, 0}));
  // The line still shows beside the text.
  EXPECT_EQ(cellAt(frame, 2, 21).glyph, U'\u2812');
}

// A braille cell has 2 by 4 dots, so each dot stands for 4 by 4 pixels and one lit pixel is enough
// to show it. The horizontal line lights dots 2 and 5, 0x02 + 0x10 = 0x12. The vertical one lights
// the right column, 0x08 + 0x10 + 0x20 + 0x80 = 0xB8. Both together give 0xBA.
TEST(TerminalRenderer, LinesOnePixelThinLightTheirBrailleDots) {
  Surface surface;
  surface.setPixel(0, 0, 15);
  horizontalLine(surface, 100, 2);  // row 7, pixel row 4 of the cell: dot row 1
  // Drawn second, so the pixel where the lines cross is blue and the green line keeps 7 of its 8
  // pixels in that cell.
  verticalLine(surface, 300, 9);    // column 38, pixel column 4: dot column 1
  const TerminalFrame frame = terminalFrame(surface, TerminalGraphics::braille);
  EXPECT_EQ(cellAt(frame, 1, 1), (TerminalCell{U'\u2801', 15, 0}));
  EXPECT_EQ(cellAt(frame, 1, 2), (TerminalCell{}));
  EXPECT_EQ(cellAt(frame, 7, 1), (TerminalCell{U'\u2812', 2, 0}));
  EXPECT_EQ(cellAt(frame, 7, 80), (TerminalCell{U'\u2812', 2, 0}));
  EXPECT_EQ(cellAt(frame, 1, 38), (TerminalCell{U'\u28B8', 9, 0}));
  EXPECT_EQ(cellAt(frame, 30, 38), (TerminalCell{U'\u28B8', 9, 0}));
  // Where they cross, 16 blue pixels outnumber 7 green ones.
  EXPECT_EQ(cellAt(frame, 7, 38), (TerminalCell{U'\u28BA', 9, 0}));
}

// A quarter is 4 pixels wide and 8 high, and a single lit pixel fills it.
TEST(TerminalRenderer, QuarterBlocks) {
  Surface surface;
  surface.setPixel(0, 0, 4);       // top left quarter of cell 1,1
  surface.setPixel(15, 15, 4);     // bottom right quarter of cell 1,2
  horizontalLine(surface, 100, 2); // the top half of the cells of row 7
  for (int y = 32; y < 48; ++y) {  // the left half of cell 3,1
    for (int x = 0; x < 4; ++x) surface.setPixel(x, y, 6);
  }
  const TerminalFrame frame = terminalFrame(surface, TerminalGraphics::quarterBlocks);
  EXPECT_EQ(cellAt(frame, 1, 1), (TerminalCell{U'▘', 4, 0}));
  EXPECT_EQ(cellAt(frame, 1, 2), (TerminalCell{U'▗', 4, 0}));
  EXPECT_EQ(cellAt(frame, 7, 40), (TerminalCell{U'▀', 2, 0}));
  EXPECT_EQ(cellAt(frame, 3, 1), (TerminalCell{U'▌', 6, 0}));
}

// Colour 0 has no vote: one red pixel wins against the 127 unlit ones in its cell. With two of
// each the result is 14, the higher colour number. The two colours are drawn on different pixel
// rows so that neither overwrites the other.
TEST(TerminalRenderer, ACellTakesTheColourMostOfItsPixelsHave) {
  const struct {
    int red, yellow;
    std::uint8_t expected;
  } cases[] = {{3, 2, 4}, {2, 3, 14}, {2, 2, 14}, {1, 0, 4}};
  for (const auto& c : cases) {
    Surface surface;
    for (int i = 0; i < c.red; ++i) surface.setPixel(i, 0, 4);
    for (int i = 0; i < c.yellow; ++i) surface.setPixel(i, 8, 14);
    const TerminalFrame frame = terminalFrame(surface, TerminalGraphics::braille);
    EXPECT_EQ(cellAt(frame, 1, 1).foreground, c.expected) << c.red << " red, " << c.yellow << " yellow";
  }
}

TEST(TerminalRenderer, WithAPixelProtocolOnlyTextIsInTheCells) {
  Surface surface;
  horizontalLine(surface, 100, 2);
  putText(surface, 7, 3, "x", 15);
  const TerminalFrame frame = terminalFrame(surface, TerminalGraphics::pixels);
  EXPECT_EQ(cellAt(frame, 7, 1), (TerminalCell{}));
  EXPECT_EQ(cellAt(frame, 7, 3), (TerminalCell{U'x', 15, 0}));

  // In this image 255 means that nothing is drawn, both for colour 0 and for the whole area of a
  // text cell. Column 3 begins at x = (3 - 1) * 8 = 16, so the line is interrupted there.
  const std::vector<std::uint8_t> image = graphicsPixels(surface);
  EXPECT_EQ(image[100 * Surface::width + 0], 2);
  EXPECT_EQ(image[100 * Surface::width + 16], 255);  // under the text cell
  EXPECT_EQ(image[0], 255);                          // colour 0
  EXPECT_FALSE(blankGraphics(image));
  EXPECT_TRUE(blankGraphics(graphicsPixels(Surface{})));
}

// The opposite direction to ScreenModel's fromAnsi: colour 1 gives 34, and 34 gives 1 again.
// Colours from 8 up use the codes from 90, and a background is 10 higher than its foreground, so
// colour 9 is 94 or 104.
TEST(TerminalRenderer, TheSixteenColoursInPaletteOrder) {
  const int foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(foregroundCode(colour), foreground[colour]);
    EXPECT_EQ(backgroundCode(colour), foreground[colour] + 10);
  }
}

TEST(TerminalRenderer, OnlyChangedCellsAreWritten) {
  TerminalRenderer renderer;
  ScreenModel screen;
  Surface surface;
  const char* menu[] = {"(1) Daten einlesen", "(2) Daten eingeben", "(3) Daten speichern",
                        "(4) Files", "(5) Directory wechseln", "(6) Menü 2: Ausgabe", "(Q) Beenden"};
  putText(surface, 1, 1, std::string(76, '*'), 2);
  putText(surface, 2, 5, "Menü 1      Lumaret 7.42", 9);
  for (int i = 0; i < 7; ++i) putText(surface, 4 + i, 1, menu[i], 9);
  const TerminalFrame first = terminalFrame(surface, TerminalGraphics::braille);
  const std::string full = renderer.update(first);
  // rfind with position 0 can match only at the very start, so this checks the prefix: colours
  // reset, cursor home, screen cleared.
  EXPECT_EQ(full.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  screen.apply(full);
  EXPECT_TRUE(screen.shows(first));

  // The same frame again costs nothing.
  EXPECT_EQ(renderer.update(first), "");

  // The other menu: a few hundred bytes, and the screen right.
  surface.clear();
  putText(surface, 1, 1, std::string(76, '*'), 2);
  putText(surface, 2, 5, "Menü 2      Lumaret 7.42", 9);
  putText(surface, 4, 1, "(1) Bearbeiten, Daten ausgeben", 9);
  putText(surface, 5, 1, "(2) Messwerte eingeben", 9);
  const TerminalFrame second = terminalFrame(surface, TerminalGraphics::braille);
  const std::string changes = renderer.update(second);
  // Applied over the first menu, not over an empty screen. The first menu filled rows 4 to 10 and
  // the second fills only 4 and 5, so the changes must also blank what is left of the old lines.
  screen.apply(changes);
  EXPECT_TRUE(screen.shows(second));
  EXPECT_LT(changes.size(), 400u);

  // One changed cell: the cursor moved there, its colours, the character.
  TerminalFrame third = second;
  // Index 2 * 80 + 4 is row 3, column 5 when counted from 1, which is the position expected in the
  // sequence below.
  third[2 * columns + 4] = {U'A', 14, 0};
  EXPECT_EQ(renderer.update(third), "\x1b[3;5H\x1b[40;93mA");

  // After invalidate everything is drawn again.
  renderer.invalidate();
  // The grid has 2400 cells and a character takes at least one byte. Without invalidate this
  // unchanged frame would give an empty string.
  EXPECT_GT(renderer.update(third).size(), static_cast<std::size_t>(rows * columns));
}

// The frames of one surface after another equal the frame worked out from
// scratch, and the sequences drawn from them equal those of full frames, for
// each kind of change: a pixel in one cell, a pixel on a cell border, text
// over graphics, text taken away, a scroll, a clear, a change of graphics and
// pixels drawn while the graphics were an image.
TEST(TerminalRenderer, FramesOfChangedSurfacesEqualFullFrames) {
  // One surface, one TerminalFrames and two renderers live through all the steps, so each step
  // starts from what the one before left behind.
  Surface surface;
  TerminalFrames frames;
  TerminalRenderer incremental;
  TerminalRenderer full;
  struct Step {
    const char* change;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the surface they are given.
    void (*apply)(Surface&);
    TerminalGraphics graphics;
  };
  // The order matters. "pixel taken away" undoes "one pixel", and "back to cells" changes nothing
  // itself: it must bring up the pixel that was set while the graphics were an image.
  const Step steps[] = {
      {"first frame", [](Surface& s) { horizontalLine(s, 100, 3); }, TerminalGraphics::braille},
      {"one pixel", [](Surface& s) { s.setPixel(13, 200, 12); }, TerminalGraphics::braille},
      {"pixel on a cell border", [](Surface& s) { s.setPixel(639, 479, 9); }, TerminalGraphics::braille},
      {"pixel taken away", [](Surface& s) { s.setPixel(13, 200, 0); }, TerminalGraphics::braille},
      {"text over graphics", [](Surface& s) { putText(s, 7, 1, "Zone 1", 14); }, TerminalGraphics::braille},
      {"scroll", [](Surface& s) { s.scrollUp(1, 30); }, TerminalGraphics::braille},
      {"other graphics", [](Surface& s) { s.setPixel(300, 300, 5); }, TerminalGraphics::quarterBlocks},
      {"image", [](Surface& s) { putText(s, 2, 70, "x", 2); }, TerminalGraphics::pixels},
      {"pixels under the image", [](Surface& s) { s.setPixel(400, 20, 4); }, TerminalGraphics::pixels},
      {"back to cells", [](Surface&) {}, TerminalGraphics::braille},
      {"clear", [](Surface& s) { s.clear(); }, TerminalGraphics::braille},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.change);
    step.apply(surface);
    // Worked out from the surface alone, with no memory of earlier frames, which makes it the
    // measure for the frame below.
    const TerminalFrame expected = terminalFrame(surface, step.graphics);
    const TerminalFrame& frame = frames.frame(surface, step.graphics);
    EXPECT_TRUE(frame == expected);
    // Both renderers are updated exactly once per step, so both strings describe the change from
    // the same previous frame.
    EXPECT_EQ(incremental.update(frame), full.update(expected));
  }
}

TEST(TerminalRenderer, TheCursorIsPlacedAnewAfterAPictograph) {
  TerminalRenderer renderer;
  TerminalFrame frame{};
  // The blank frame is drawn first and its output dropped, so that the next update holds only the
  // two changed cells.
  renderer.update(frame);
  frame[0] = {U'☺', 15, 0};
  frame[1] = {U'x', 15, 0};
  // Terminals differ in how wide they draw ☺, so the cursor position after it is uncertain. The x
  // therefore gets its own cursor move, although it is the next cell; the colours are unchanged
  // and not sent again.
  EXPECT_EQ(renderer.update(frame), "\x1b[1;1H\x1b[40;97m☺\x1b[1;2Hx");
}

// Decodes a sixel image into colour numbers (0 where no sixel is set).
std::vector<std::uint8_t> decodeSixel(const std::string& sixel, int& width, int& height) {
  const std::string introducer = "\x1bP0;1;0q\"1;1;";
  // EXPECT and not ASSERT, because ASSERT needs a function that returns nothing.
  EXPECT_EQ(sixel.rfind(introducer, 0), 0u);
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  std::size_t i = introducer.size();
  // stoi stops at the first character that is not a digit, so the rest of the image can stay in
  // the string.
  width = std::stoi(sixel.substr(i));
  i = sixel.find(';', i) + 1;
  height = std::stoi(sixel.substr(i));
  while (std::isdigit(static_cast<unsigned char>(sixel[i]))) ++i;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 0);
  int colour = 0, x = 0, band = 0;
  while (i < sixel.size() - 2) {
    const char c = sixel[i];
    if (c == '#') {
      std::size_t end = i + 1;
      // The number after '#' is used directly as the surface colour. A colour definition has
      // further numbers after semicolons, which are skipped, so defining and choosing a colour are
      // treated alike.
      colour = std::stoi(sixel.substr(end));
      while (end < sixel.size() && (std::isdigit(static_cast<unsigned char>(sixel[end])) || sixel[end] == ';')) ++end;
      i = end;
    } else if (c == '$') {
      // Back to the left edge of the same band, so that another colour can be laid over it. A '-'
      // goes on to the next band, six pixels lower.
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, band += 6, ++i;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int repeat = 1;
      if (c == '!') {
        repeat = std::stoi(sixel.substr(i + 1));
        ++i;
        while (std::isdigit(static_cast<unsigned char>(sixel[i]))) ++i;
      }
      // Each byte is a column of six pixels, the lowest bit at the top: '@' sets only the top one
      // and '~' all six. "!5~" repeats the full column five times.
      const int bits = sixel[i] - '?';
      for (int r = 0; r < repeat; ++r, ++x) {
        for (int dy = 0; dy < 6; ++dy) {
          // The last band can reach below the image. At height 580 it starts at 576, so its rows
          // 580 and 581 are left out.
          if ((bits & (1 << dy)) && band + dy < height && x < width) {
            pixels[static_cast<std::size_t>((band + dy) * width + x)] = static_cast<std::uint8_t>(colour);
          }
        }
      }
      ++i;
    } else {
      ADD_FAILURE() << "unexpected sixel byte " << c;
      ++i;
    }
  }
  return pixels;
}

TEST(TerminalRenderer, SixelImageHoldsTheExactPixelsScaledToTheCells) {
  Surface surface;
  horizontalLine(surface, 100, 2);
  verticalLine(surface, 301, 9);
  surface.setPixel(639, 479, 15);
  putText(surface, 1, 1, "T", 15);  // left to the terminal's text
  const std::vector<std::uint8_t> image = graphicsPixels(surface);

  int width = 0, height = 0;
  // Cells of 8 by 16 are the surface's own size, so every pixel can be compared one to one.
  std::vector<std::uint8_t> exact = decodeSixel(sixelImage(image, 8, 16), width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t want = image[static_cast<std::size_t>(y * 640 + x)];
      // The decoder gives 0 where nothing was drawn, so the 255 of the source has to be compared
      // as 0.
      ASSERT_EQ(exact[static_cast<std::size_t>(y * 640 + x)], want == 255 ? 0 : want) << x << "," << y;
    }
  }

  // Cells of 10 × 20 pixels, 29 rows: each source pixel covers 1.25 pixels.
  std::vector<std::uint8_t> scaled = decodeSixel(sixelImage(image, 10, 20, 29), width, height);
  // 80 columns of 10 pixels and 29 rows of 20. The bottom text row is left out of the image, and
  // with it the pixel at 639,479.
  ASSERT_EQ(width, 800);
  ASSERT_EQ(height, 580);
  EXPECT_EQ(scaled[125 * 800 + 5], 2);  // y 125 is source row 100
  // Source positions round down: 125 * 16 / 20 is 100, but 124 * 16 / 20 is 99, just above the
  // line.
  EXPECT_EQ(scaled[124 * 800 + 5], 0);
  EXPECT_EQ(scaled[300 * 800 + 377], 9);  // x 377 is source column 301
  EXPECT_EQ(scaled[5 * 800 + 5], 0);      // the text cell is transparent
}

// Each character adds six bits, and a byte is taken from the top as soon as eight are there. For
// "TW", 19 and 22 make 1238 in twelve bits; 1238 >> 4 is 77, 'M', and four bits wait for the next
// character. Padding ends the text.
std::string base64Decode(const std::string& text) {
  std::string out;
  int value = 0, bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    value = (value << 6) | static_cast<int>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

TEST(TerminalRenderer, KittyImageIsCompressedRgbaOverTheCells) {
  Surface surface;
  horizontalLine(surface, 100, 2);
  surface.setPixel(639, 479, 14);
  const std::string commands = kittyImage(graphicsPixels(surface), 7);

  // Split into its commands; the keys of the first, the payload of all.
  std::vector<std::map<std::string, std::string>> keys;
  std::string payload;
  // Each command runs from "\x1b_G" to "\x1b\\", and start moves just past that end. The commands
  // must follow each other without a gap, or the check at the start of the next one fails.
  for (std::size_t start = 0; start < commands.size();) {
    ASSERT_EQ(commands.compare(start, 3, "\x1b_G"), 0);
    const std::size_t end = commands.find("\x1b\\", start);
    ASSERT_NE(end, std::string::npos);
    const std::string body = commands.substr(start + 3, end - start - 3);
    const std::size_t semicolon = body.find(';');
    std::map<std::string, std::string> parsed;
    for (std::size_t k = 0; k < semicolon;) {
      std::size_t comma = body.find(',', k);
      // The last pair has no comma after it, and a comma found later would lie in the payload, so
      // the semicolon ends the pair.
      if (comma == std::string::npos || comma > semicolon) comma = semicolon;
      const std::string pair = body.substr(k, comma - k);
      parsed[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
      k = comma + 1;
    }
    const std::string chunk = body.substr(semicolon + 1);
    EXPECT_LE(chunk.size(), 4096u);
    // The pieces are joined before decoding, as they are parts of one base64 text and not texts of
    // their own.
    payload += chunk;
    keys.push_back(parsed);
    start = end + 2;
  }
  ASSERT_FALSE(keys.empty());
  // The first command describes the image: compressed RGBA, stretched over 80 by 30 cells, and
  // placed below the text by the negative z.
  const auto& first = keys.front();
  EXPECT_EQ(first.at("a"), "T");
  EXPECT_EQ(first.at("f"), "32");
  EXPECT_EQ(first.at("o"), "z");
  EXPECT_EQ(first.at("i"), "7");
  EXPECT_EQ(first.at("c"), "80");
  EXPECT_EQ(first.at("r"), "30");
  EXPECT_EQ(first.at("z"), "-1");
  EXPECT_EQ(keys.back().at("m"), "0");
  // m=1 announces another piece and m=0 ends the image, so only the last command may carry 0.
  for (std::size_t k = 0; k + 1 < keys.size(); ++k) EXPECT_EQ(keys[k].at("m"), "1");

  const std::string packed = base64Decode(payload);
  std::vector<unsigned char> rgba(640 * 480 * 4);
  // Goes in as the room in the buffer and comes back as the length unpacked. Too much data makes
  // uncompress fail, and too little is caught by the comparison after it.
  uLongf size = rgba.size();
  ASSERT_EQ(uncompress(rgba.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()), Z_OK);
  ASSERT_EQ(size, rgba.size());
  auto pixel = [&](int x, int y) {
    // Four bytes per pixel, row by row: pixel 10,100 starts at (100 * 640 + 10) * 4 = 256040.
    const std::size_t at = static_cast<std::size_t>((y * 640 + x) * 4);
    return std::vector<int>{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  };
  EXPECT_EQ(pixel(10, 100), (std::vector<int>{0x00, 0xAA, 0x00, 255}));
  EXPECT_EQ(pixel(639, 479), (std::vector<int>{0xFF, 0xFF, 0x55, 255}));
  EXPECT_EQ(pixel(10, 101)[3], 0);  // colour 0 is transparent
  EXPECT_EQ(kittyDelete(7), "\x1b_Ga=d,d=I,i=7,q=2\x1b\\");
}

}  // namespace
}  // namespace lumaret

namespace lumaret {
namespace {

TEST(TerminalTooSmall, TheMessageIsReadableAtAnySize) {
  struct Case {
    int columns;
    int rows;
    std::vector<std::string> lines;
  };
  // At 20 x 5 the German text takes three lines and the English one would need three more, so it
  // is left out whole; at 20 x 6 both fit. At 8 x 3 even the German text is cut at the last line,
  // and at 5 x 2 a word longer than the line is broken.
  const Case cases[] = {
      {70, 24,
       {"Terminal zu klein: 70 x 24, nötig sind 80 x 30 Zeichen.",
        "Terminal too small: 70 x 24, 80 x 30 characters needed."}},
      {20, 5, {"Terminal zu klein:", "20 x 5, nötig sind", "80 x 30 Zeichen."}},
      {20, 6,
       {"Terminal zu klein:", "20 x 6, nötig sind", "80 x 30 Zeichen.", "Terminal too small:",
        "20 x 6, 80 x 30", "characters needed."}},
      {8, 3, {"Terminal", "zu", "klein: 8"}},
      {5, 2, {"Termi", "nal"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(tooSmallLines(test.columns, test.rows), test.lines) << test.columns << " x " << test.rows;
  }
  // Every line within the width, counted in characters, at every size down to 20 x 5.
  for (int width = 20; width < 80; ++width) {
    for (int height = 5; height < 30; ++height) {
      const std::vector<std::string> lines = tooSmallLines(width, height);
      ASSERT_LE(lines.size(), static_cast<std::size_t>(height));
      std::string all;
      for (const std::string& line : lines) {
        std::size_t characters = 0;
        // Counts every byte except UTF-8 continuation bytes, which have 10 as their top bits, so
        // the six bytes of "nötig" count as five characters.
        for (char c : line) characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
        EXPECT_LE(characters, static_cast<std::size_t>(width)) << line;
        // Joining the lines with spaces undoes the wrapping, so the searches below find a phrase
        // even where it was split between two lines.
        all += line + " ";
      }
      EXPECT_EQ(all.rfind("Terminal zu klein: ", 0), 0u);
      EXPECT_NE(all.find("80 x 30 Zeichen."), std::string::npos) << width << " x " << height;
    }
  }
}

}  // namespace
}  // namespace lumaret
