/*
 * Turns the drawn surface into text and escape sequences for a terminal, by two paths. On the cell
 * path terminalFrame, or TerminalFrames with its memory of the last surface, makes a frame of
 * character cells, and TerminalRenderer::update writes what differs from the frame before. On the
 * image path graphicsPixels takes the pixels outside the text, and sixelImage or kittyImage
 * encodes them to lie with the cells. Nothing here writes to the terminal: the strings go back to
 * the caller, and the renderer counts a frame as shown once its string is returned.
 */
#include "console/devices/TerminalRenderer.h"

#include <zlib.h>

#include <algorithm>
#include <bitset>
#include <cstring>
#include <stdexcept>

#include "base/Cp437.h"

namespace lumaret {
namespace {

// Lies outside the colour numbers 0 to 15, so sixelImage, which looks for 1 to 15 alone, passes
// over it without a test of its own.
constexpr std::uint8_t transparent = 255;

// The ANSI colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white) of each of the eight dark surface colours.
constexpr std::array<int, 8> ansiOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// Braille dots: bit of the dot in column (0, 1) and row (0 … 3) of a cell.
constexpr std::uint8_t brailleBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
// Unicode orders the braille patterns by their dot bits, so the glyph is this plus the pattern:
// the top left dot (0x01) and the bottom right one (0x80) give U+2881.
constexpr char32_t brailleBlank = U'\u2800';

// Quarter blocks by their lit quarters: 1 top left, 2 top right, 4 bottom left,
// 8 bottom right.
constexpr std::array<char32_t, 16> quarterBlock = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

// A cell of graphics: which of its dots (or quarters) are lit and in what colour.
TerminalCell graphicsCell(const Surface& surface, int row, int column, TerminalGraphics graphics) {
  const int left = column * Surface::cellWidth;
  const int top = row * Surface::cellHeight;
  const bool braille = graphics == TerminalGraphics::braille;
  const int dotWidth = Surface::cellWidth / 2;
  const int dotHeight = braille ? Surface::cellHeight / 4 : Surface::cellHeight / 2;

  std::array<int, 16> counts{};
  unsigned pattern = 0;
  const std::uint8_t* pixels = surface.pixels().data() + top * Surface::width + left;
  for (int y = 0; y < Surface::cellHeight; ++y, pixels += Surface::width) {
    std::uint64_t eight;
    // Reads a cell's pixel row as one word, which needs no alignment this way, to skip empty rows
    // fast. It relies on Surface::cellWidth being 8: the word must cover exactly the pixels of
    // this cell.
    std::memcpy(&eight, pixels, sizeof eight);
    if (eight == 0) continue;
    for (int x = 0; x < Surface::cellWidth; ++x) {
      const std::uint8_t colour = pixels[x] & 15;
      if (colour == 0) continue;
      ++counts[colour];
      const int dotColumn = x / dotWidth;
      const int dotRow = y / dotHeight;
      // The pixel at x 5, y 9 is in dot column 1; as braille it is in dot row 2 and sets 0x20, as
      // a quarter block in row 1 and sets 1 << 3 = 8, bottom right.
      pattern |= braille ? brailleBit[dotColumn][dotRow] : 1u << (dotRow * 2 + dotColumn);
    }
  }
  TerminalCell cell;
  if (pattern == 0) return cell;
  // The colour most lit pixels have; on a tie the higher number, so a curve
  // crossing the grid keeps its colour.
  std::uint8_t best = 1;
  // Five pixels of colour 3 and five of colour 12 give 12. Colours with no pixels may move best
  // along at first, but a pattern other than 0 means some count is positive, and after that a
  // count of 0 cannot win.
  for (std::uint8_t colour = 1; colour < 16; ++colour) {
    if (counts[colour] >= counts[best]) best = colour;
  }
  cell.foreground = best;
  cell.glyph = braille ? brailleBlank + pattern : quarterBlock[pattern];
  return cell;
}

bool blank(char32_t glyph) { return glyph == U' ' || glyph == U'\u00A0'; }

// Two cells look alike: the foreground of a blank does not show.
bool sameLook(const TerminalCell& a, const TerminalCell& b) {
  // The background counts for blanks too, since it fills the whole cell.
  if (a.glyph != b.glyph || a.background != b.background) return false;
  return blank(a.glyph) || a.foreground == b.foreground;
}

// A character some terminals draw two cells wide or as a coloured emoji (the
// pictographs of code page 437 bytes 1 to 31, ⌂): the cursor is placed anew
// after it instead of trusting it to have moved by one.
bool uncertainWidth(char32_t glyph) {
  // Box drawing, block elements and braille make up most of a diagram; leaving them out here saves
  // a cursor movement after each such cell. A glyph wrongly called uncertain costs only a few
  // extra bytes.
  const bool boxOrBlock = glyph >= U'\u2500' && glyph <= U'\u259F';
  const bool braille = glyph >= U'\u2800' && glyph <= U'\u28FF';
  return glyph >= U'\u2190' && !boxOrBlock && !braille;
}

void appendNumber(std::string& out, int number) { out += std::to_string(number); }

void appendBase64(std::string& out, const unsigned char* data, std::size_t size) {
  static constexpr char digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Three bytes become four digits. Bytes past the end count as 0 and their digits become '=': the
  // single byte 0x4D gives "TQ==".
  for (std::size_t i = 0; i < size; i += 3) {
    const unsigned b0 = data[i];
    const unsigned b1 = i + 1 < size ? data[i + 1] : 0;
    const unsigned b2 = i + 2 < size ? data[i + 2] : 0;
    const unsigned triple = (b0 << 16) | (b1 << 8) | b2;
    out += digits[(triple >> 18) & 63];
    out += digits[(triple >> 12) & 63];
    out += i + 1 < size ? digits[(triple >> 6) & 63] : '=';
    out += i + 2 < size ? digits[triple & 63] : '=';
  }
}

}  // namespace

namespace {

// Written text wins over the pixels beneath it. Row and column count from 0 here but from 1 in
// Surface::cell. The background keeps its default, 0.
TerminalCell frameCell(const Surface& surface, int row, int column, TerminalGraphics graphics) {
  const TextCell& text = surface.cell(row + 1, column + 1);
  TerminalCell cell;
  if (text.written) {
    cell.glyph = codePointFromCp437(text.character);
    cell.foreground = text.colour;
  } else if (graphics != TerminalGraphics::pixels) {
    cell = graphicsCell(surface, row, column, graphics);
  }
  return cell;
}

// Compares the fields frameCell reads. If frameCell comes to use another one, it must be added
// here, or TerminalFrames keeps outdated cells.
bool sameText(const TextCell& a, const TextCell& b) {
  return a.written == b.written && a.character == b.character && a.colour == b.colour;
}

}  // namespace

TerminalFrame terminalFrame(const Surface& surface, TerminalGraphics graphics) {
  TerminalFrame frame;
  for (int row = 0; row < Surface::rows; ++row) {
    for (int column = 0; column < Surface::columns; ++column) {
      frame[static_cast<std::size_t>(row * Surface::columns + column)] =
          frameCell(surface, row, column, graphics);
    }
  }
  return frame;
}

// The reference is to a member that the next call changes in place, so a caller that needs the old
// frame must copy it.
const TerminalFrame& TerminalFrames::frame(const Surface& surface, TerminalGraphics graphics) {
  // The same pixels give other glyphs in another graphics mode, so nothing of the old frame can be
  // kept.
  if (!valid_ || graphics != graphics_) {
    frame_ = terminalFrame(surface, graphics);
    pixels_ = surface.pixels();
    for (int row = 0; row < Surface::rows; ++row) {
      for (int column = 0; column < Surface::columns; ++column) {
        cells_[static_cast<std::size_t>(row * Surface::columns + column)] = surface.cell(row + 1, column + 1);
      }
    }
    graphics_ = graphics;
    valid_ = true;
    return frame_;
  }
  const std::uint8_t* now = surface.pixels().data();
  for (int row = 0; row < Surface::rows; ++row) {
    // The cells of this text row whose pixels differ: whole pixel rows are
    // compared first, then the eight pixels of each cell in a changed one.
    std::bitset<Surface::columns> changed;
    // In pixels mode the cells do not depend on the pixels, and pixels_ is left to grow old. That
    // does no harm, because leaving this mode takes the full path above, which copies all pixels
    // again.
    if (graphics != TerminalGraphics::pixels) {
      for (int y = row * Surface::cellHeight; y < (row + 1) * Surface::cellHeight; ++y) {
        const std::size_t start = static_cast<std::size_t>(y * Surface::width);
        std::uint8_t* before = pixels_.data() + start;
        if (std::memcmp(before, now + start, Surface::width) == 0) continue;
        for (int column = 0; column < Surface::columns; ++column) {
          const std::size_t offset = static_cast<std::size_t>(column * Surface::cellWidth);
          if (std::memcmp(before + offset, now + start + offset, Surface::cellWidth) != 0) {
            changed.set(static_cast<std::size_t>(column));
          }
        }
        // Must come after the comparison of the cells, which still needs the old row. The marks in
        // `changed` add up over all pixel rows of the text row.
        std::memcpy(before, now + start, Surface::width);
      }
    }
    for (int column = 0; column < Surface::columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row * Surface::columns + column);
      const TextCell& text = surface.cell(row + 1, column + 1);
      if (!changed.test(static_cast<std::size_t>(column)) && sameText(cells_[index], text)) continue;
      cells_[index] = text;
      frame_[index] = frameCell(surface, row, column, graphics);
    }
  }
  return frame_;
}

int foregroundCode(std::uint8_t colour) {
  colour &= 15;
  // Colour 4 gives 30 + 1 = 31, dark red; colour 12 gives 90 + 1 = 91, bright red.
  return colour < 8 ? 30 + ansiOrder[colour] : 90 + ansiOrder[colour - 8];
}

// Background parameters lie 10 above the foreground ones in both ranges: 31 becomes 41 and 91
// becomes 101.
int backgroundCode(std::uint8_t colour) { return foregroundCode(colour) + 10; }

void TerminalRenderer::setOrigin(int top, int left) {
  // An unchanged origin must not clear valid_, or each call would cause a full redraw.
  if (top == top_ && left == left_) return;
  top_ = top;
  left_ = left;
  valid_ = false;
}

std::string TerminalRenderer::originPosition() const {
  std::string out = "\x1b[";
  // Terminal positions count from 1, so the origin 0, 0 gives ESC [ 1 ; 1 H.
  appendNumber(out, top_ + 1);
  out += ';';
  appendNumber(out, left_ + 1);
  out += 'H';
  return out;
}

// The result has to reach the terminal in full and in order, as later calls build on it; when it
// does not, invalidate must be called before the next update.
std::string TerminalRenderer::update(const TerminalFrame& frame) {
  std::string out;
  // Reset the colours, clear, and then write every cell.
  if (!valid_) out += "\x1b[0m\x1b[H\x1b[2J";
  // No colour number equals -1, so the first cell written sets its colours anew. Nothing is
  // assumed about the colours left by output between two updates.
  int foreground = -1;
  int background = -1;
  int cursorRow = -1;  // where the cursor stands, -1 when unknown
  int cursorColumn = -1;
  for (int row = 0; row < Surface::rows; ++row) {
    for (int column = 0; column < Surface::columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row * Surface::columns + column);
      const TerminalCell& cell = frame[index];
      if (valid_ && sameLook(shown_[index], cell)) continue;
      // Neighbouring changed cells follow each other without a movement, because writing a
      // character already moves the cursor on by one.
      if (row != cursorRow || column != cursorColumn) {
        out += "\x1b[";
        appendNumber(out, top_ + row + 1);
        out += ';';
        appendNumber(out, left_ + column + 1);
        out += 'H';
      }
      std::string colours;
      if (background != cell.background) {
        appendNumber(colours, backgroundCode(cell.background));
        background = cell.background;
      }
      // A blank does not show its foreground, so the change waits for the next visible glyph. With
      // both colours new, background 0 and foreground 12 are written as ESC [ 40;91 m.
      if (!blank(cell.glyph) && foreground != cell.foreground) {
        if (!colours.empty()) colours += ';';
        appendNumber(colours, foregroundCode(cell.foreground));
        foreground = cell.foreground;
      }
      if (!colours.empty()) out += "\x1b[" + colours + "m";
      appendUtf8(out, cell.glyph);
      // At the last column the cursor stays put (autowrap is off).
      const bool lost = column + 1 == Surface::columns || uncertainWidth(cell.glyph);
      cursorRow = lost ? -1 : row;
      cursorColumn = column + 1;
    }
  }
  // Skipped cells are stored as well; they differ at most in the foreground of a blank, which
  // sameLook ignores.
  shown_ = frame;
  valid_ = true;
  return out;
}

// Works on a copy, in two passes: colour 0 becomes transparent first, then the rectangle of every
// written text cell is cleared, whatever pixels lie under it.
std::vector<std::uint8_t> graphicsPixels(const Surface& surface) {
  std::vector<std::uint8_t> image(surface.pixels().begin(), surface.pixels().end());
  for (std::uint8_t& pixel : image) {
    if (pixel == 0) pixel = transparent;
  }
  for (int row = 1; row <= Surface::rows; ++row) {
    for (int column = 1; column <= Surface::columns; ++column) {
      if (!surface.cell(row, column).written) continue;
      for (int y = 0; y < Surface::cellHeight; ++y) {
        const int top = (row - 1) * Surface::cellHeight + y;
        const auto start = image.begin() + top * Surface::width + (column - 1) * Surface::cellWidth;
        std::fill(start, start + Surface::cellWidth, transparent);
      }
    }
  }
  return image;
}

bool blankGraphics(const std::vector<std::uint8_t>& image) {
  return std::all_of(image.begin(), image.end(), [](std::uint8_t p) { return p == transparent; });
}

std::string sixelImage(const std::vector<std::uint8_t>& image, int cellWidth, int cellHeight,
                       int rows) {
  // These checks keep the divisions below from dividing by 0 and the source rows within the image.
  if (image.size() != static_cast<std::size_t>(Surface::width * Surface::height) ||
      cellWidth < 1 || cellHeight < 1 || rows < 1 || rows > Surface::rows) {
    throw std::invalid_argument("sixelImage: not a surface image, no cell size or no rows");
  }
  const int width = Surface::columns * cellWidth;
  const int height = rows * cellHeight;
  // Nearest neighbour: the source column of every target column, the source row of every row.
  std::vector<int> sourceX(static_cast<std::size_t>(width));
  // With cells 10 pixels wide the target is 800 wide, and its last column 799 takes source column
  // 799 * 640 / 800 = 639.
  for (int x = 0; x < width; ++x) sourceX[static_cast<std::size_t>(x)] = x * Surface::width / width;
  auto sourcePixel = [&](int x, int y) {
    // Scales by the cell height, not the image height, so leaving out rows at the bottom does not
    // change the scale of the others.
    const int sy = y * Surface::cellHeight / cellHeight;
    return image[static_cast<std::size_t>(sy * Surface::width + sourceX[static_cast<std::size_t>(x)])];
  };

  // Sixel introducer with P2 = 1: pixels of no colour keep what is behind them.
  std::string out = "\x1bP0;1;0q\"1;1;";
  appendNumber(out, width);
  out += ';';
  appendNumber(out, height);
  for (int colour = 1; colour < 16; ++colour) {
    const Rgb& rgb = palette[static_cast<std::size_t>(colour)];
    out += '#';
    appendNumber(out, colour);
    out += ";2;";
    // Sixel colour parts are percentages, rounded here to the nearest: 170 gives (17000 + 127) /
    // 255 = 67.
    appendNumber(out, (rgb.red * 100 + 127) / 255);
    out += ';';
    appendNumber(out, (rgb.green * 100 + 127) / 255);
    out += ';';
    appendNumber(out, (rgb.blue * 100 + 127) / 255);
  }

  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
  // A sixel character holds six pixel rows, so the image goes out in bands of six. The last band
  // may be shorter, which the test of band + dy sees to.
  for (int band = 0; band < height; band += 6) {
    bool firstColour = true;
    for (int colour = 1; colour < 16; ++colour) {
      std::fill(bits.begin(), bits.end(), 0);
      bool any = false;
      for (int dy = 0; dy < 6 && band + dy < height; ++dy) {
        for (int x = 0; x < width; ++x) {
          if (sourcePixel(x, band + dy) == colour) {
            bits[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1u << dy);
            any = true;
          }
        }
      }
      if (!any) continue;
      // '$' returns to the start of the same band, so each colour is laid over the ones before it;
      // unset bits leave those visible.
      if (!firstColour) out += '$';
      firstColour = false;
      out += '#';
      appendNumber(out, colour);
      // Run-length coded; the empty sixels at the end of the line are left out.
      int last = width;
      while (last > 0 && bits[static_cast<std::size_t>(last - 1)] == 0) --last;
      for (int x = 0; x < last;) {
        int run = 1;
        while (x + run < last && bits[static_cast<std::size_t>(x + run)] == bits[static_cast<std::size_t>(x)]) ++run;
        // The top row of the band is the lowest bit: '?' means no pixels, '@' (1) the top one, '~'
        // (63) all six.
        const char sixel = static_cast<char>('?' + bits[static_cast<std::size_t>(x)]);
        // A repeat such as "!4@" saves a byte from four on; at three it would be no shorter.
        if (run > 3) {
          out += '!';
          appendNumber(out, run);
          out += sixel;
        } else {
          out.append(static_cast<std::size_t>(run), sixel);
        }
        x += run;
      }
    }
    // Moves to the next band, and is needed after an empty one too, or all below would move up.
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string kittyImage(const std::vector<std::uint8_t>& image, int id) {
  if (image.size() != static_cast<std::size_t>(Surface::width * Surface::height)) {
    throw std::invalid_argument("kittyImage: not a surface image");
  }
  std::vector<unsigned char> rgba;
  rgba.reserve(image.size() * 4);
  for (const std::uint8_t pixel : image) {
    if (pixel == transparent) {
      rgba.insert(rgba.end(), {0, 0, 0, 0});
    } else {
      const Rgb& rgb = palette[pixel & 15];
      rgba.insert(rgba.end(), {rgb.red, rgb.green, rgb.blue, 255});
    }
  }
  // Goes in as the room available and comes back from compress2 as the bytes used, so what follows
  // must take packedSize, not packed.size().
  uLongf packedSize = compressBound(static_cast<uLong>(rgba.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rgba.data(), static_cast<uLong>(rgba.size()),
                Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("kittyImage: compression failed");
  }
  std::string payload;
  appendBase64(payload, packed.data(), packedSize);

  constexpr std::size_t chunk = 4096;
  std::string out;
  // A payload of 5000 characters goes out as 4096 with m=1 and 904 with m=0. The chunk size must
  // stay a multiple of 4, so that no group of base64 digits is split.
  for (std::size_t start = 0; start < payload.size() || start == 0; start += chunk) {
    const bool more = start + chunk < payload.size();
    out += "\x1b_G";
    if (start == 0) {
      // Only the first chunk describes the image: sent and shown at once (a=T), RGBA (f=32), zlib
      // (o=z), under the text (z=-1), cursor unmoved (C=1). q=2 suppresses the terminal's answers,
      // which would otherwise arrive among the keys.
      out += "a=T,f=32,o=z,s=" + std::to_string(Surface::width) + ",v=" +
             std::to_string(Surface::height) + ",i=" + std::to_string(id) + ",p=1,c=" +
             std::to_string(Surface::columns) + ",r=" + std::to_string(Surface::rows) +
             ",z=-1,C=1,q=2,";
    } else {
      out += "q=2,";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, start, chunk);
    out += "\x1b\\";
  }
  return out;
}

std::string kittyDelete(int id) { return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\"; }

namespace {

// The characters of a UTF-8 text (its first bytes are not continuation bytes).
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

// The first `count` characters of a UTF-8 text, as bytes.
std::size_t bytesOfCharacters(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
    // Stops at the first byte of the character after the last one wanted, so no character is
    // split: two characters of "nötig" are 3 bytes. Continuation bytes fail the first test and are
    // not counted.
    if ((static_cast<unsigned char>(text[bytes]) & 0xc0) != 0x80 && seen++ == count) break;
  }
  return bytes;
}

// `text` broken between words into lines of at most `width` characters.
std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    start = end + 1;
    while (!word.empty()) {
      // The 1 is the space before the word: at width 10 a line "Terminal" leaves 10 - 9 = 1, too
      // little for "zu". The min keeps the unsigned subtraction from going below 0 when the line
      // is full.
      const std::size_t room = line.empty() ? width : width - std::min(width, characterCount(line) + 1);
      if (characterCount(word) <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else if (!line.empty()) {
        // The word is not used up here; the loop tries it again on the empty line, where it either
        // fits or is cut.
        lines.push_back(std::move(line));
        line.clear();
      } else {
        // Reached only with an empty line and a word longer than it. The width must be at least 1,
        // or the cut would be 0 bytes and the loop would not end.
        const std::size_t cut = bytesOfCharacters(word, width);
        lines.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
      }
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::vector<std::string> tooSmallLines(int columns, int rows) {
  // Besides having no room for text, a width below 1 must not reach wrapped.
  if (columns < 1 || rows < 1) return {};
  const std::string size = std::to_string(columns) + " x " + std::to_string(rows);
  const std::vector<std::string> german =
      wrapped("Terminal zu klein: " + size + ", nötig sind 80 x 30 Zeichen.", static_cast<std::size_t>(columns));
  const std::vector<std::string> english = wrapped(
      "Terminal too small: " + size + ", 80 x 30 characters needed.", static_cast<std::size_t>(columns));
  std::vector<std::string> lines = german;
  // English is added whole or not at all, so the resize below can only ever shorten the German
  // text.
  if (german.size() + english.size() <= static_cast<std::size_t>(rows)) {
    lines.insert(lines.end(), english.begin(), english.end());
  }
  if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
  return lines;
}

}  // namespace lumaret
