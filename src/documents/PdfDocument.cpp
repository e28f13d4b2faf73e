#include "documents/PdfDocument.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Messages.h"
#include "console/OutputFile.h"

namespace lumaret {

namespace {

// The three faces of fonts-dejavu-core the documents use, by FontStyle.
constexpr std::array<const char*, 3> fontFiles = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                                   "DejaVuSansMono.ttf"};

// The faces, loaded once and kept for the whole run: Cairo's font caches may
// hold a face beyond any one document, so the faces and their FreeType library
// are never freed while the program runs.
struct FontSet {
  std::array<cairo_font_face_t*, 3> faces{};
};

FontSet loadFonts() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) throw PdfError(tr("FreeType is not available"));
  FontSet set;
  for (std::size_t i = 0; i < fontFiles.size(); ++i) {
    const std::string path = (dejaVuDirectory() / fontFiles[i]).string();
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      throw PdfError(substitute(tr("font %s cannot be read (Debian package fonts-dejavu-core)"), {path}));
    }
    set.faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
  }
  return set;
}

const FontSet& documentFonts() {
  static const FontSet fonts = loadFonts();
  return fonts;
}

// ---- Pictures as they are -----------------------------------------------------
//
// Cairo writes every picture as 8-bit RGB (or grey, after looking at every
// pixel) from a 32-bit image surface and deflates it at its default level: a
// screen of 640 × 480 pixels in the 16 colours is 921,600 bytes to compress.
// A picture of grey levels or of few colours goes into the file as it is
// instead: grey as 8-bit grey, colours as an indexed image with its palette,
// 4 bits a pixel for at most 16 colours, run-length encoded and deflated at
// zlib's fastest level (a screen's large areas of one colour and the shadows'
// smooth greys pack well at any level). Cairo draws a stand-in for it: a 1 × 1 picture whose
// JPEG data, which Cairo embeds as it is, carries a unique mark; when the
// document is complete the stand-in's object is replaced by the image and the
// cross-reference table is moved along.

constexpr std::size_t smallPalette = 16;  // colours of an indexed image of 4 bits a pixel
constexpr std::size_t largePalette = 256;

// The colours of `picture` in the order they first appear and its pixels as
// their numbers into `indexed`; false when it has more than 16 colours.
bool paletteOf(const PngImage& picture, BytePicture& indexed) {
  std::uint32_t lastColour = 0;
  std::uint8_t lastIndex = 0;
  const std::uint8_t* source = picture.rgb.data();
  for (std::uint8_t& pixel : indexed.pixels) {
    const std::uint32_t colour = (std::uint32_t{source[0]} << 16) | (std::uint32_t{source[1]} << 8) | source[2];
    source += 3;
    if (colour != lastColour || indexed.palette.empty()) {
      auto known = std::find(indexed.palette.begin(), indexed.palette.end(), colour);
      if (known == indexed.palette.end()) {
        if (indexed.palette.size() == smallPalette) return false;
        indexed.palette.push_back(colour);
        known = indexed.palette.end() - 1;
      }
      lastIndex = static_cast<std::uint8_t>(known - indexed.palette.begin());
      lastColour = colour;
    }
    pixel = lastIndex;
  }
  return true;
}

// An RGB picture as an indexed one when it has at most 16 colours, as grey
// levels when every pixel is grey; nothing otherwise.
std::optional<BytePicture> bytePicture(const PngImage& picture) {
  BytePicture result{picture.width, picture.height,
                     std::vector<std::uint8_t>(static_cast<std::size_t>(picture.width) * picture.height), {}};
  if (paletteOf(picture, result)) return result;
  result.palette.clear();
  const std::uint8_t* source = picture.rgb.data();
  for (std::uint8_t& pixel : result.pixels) {
    if (source[0] != source[1] || source[1] != source[2]) return std::nullopt;
    pixel = source[0];
    source += 3;
  }
  return result;
}

// The start of every stand-in's mark; the mark ends in its number and ";". The
// zero byte keeps it out of every string Cairo writes in the open.
constexpr std::string_view standInMark{"\0Lumaret image ", 15};

// The JPEG data of a stand-in: start of image, a comment holding `mark`, a
// frame header of 1 × 1 pixel in three components, end of image. Cairo reads
// only the frame header.
std::string standInJpeg(const std::string& mark) {
  std::string jpeg = "\xFF\xD8\xFF\xFE";
  jpeg += static_cast<char>((mark.size() + 2) >> 8);
  jpeg += static_cast<char>((mark.size() + 2) & 0xFF);
  jpeg += mark;
  static constexpr unsigned char frame[] = {0xFF, 0xC0, 0, 17, 8, 0, 1, 0, 1, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0,
                                            0xFF, 0xD9};
  jpeg.append(reinterpret_cast<const char*>(frame), sizeof frame);
  return jpeg;
}

PdfError imageError(const char* why) {
  return PdfError(substitute(tr("the PDF cannot be drawn (%s): %s"), {"image", why}));
}

// How many of the `limit` bytes from `bytes` on equal the first (at least
// one), compared eight at a time.
std::size_t equalBytes(const std::uint8_t* bytes, std::size_t limit) {
  std::size_t count = 1;
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = 0x0101010101010101u * bytes[0];
    for (; count + 8 <= limit; count += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + count, sizeof word);
      if (const std::uint64_t differing = word ^ pattern; differing != 0) {
        return count + static_cast<std::size_t>(std::countr_zero(differing)) / 8;
      }
    }
  }
  while (count < limit && bytes[count] == bytes[0]) ++count;
  return count;
}

// The first place from `at` on where a byte equals the one after it, or
// `size` when there is none; eight places at a time: a zero byte of the
// bytes xor-ed with their neighbours marks one.
std::size_t nextPair(const std::uint8_t* bytes, std::size_t at, std::size_t size) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    for (; at + 9 <= size; at += 8) {
      std::uint64_t here;
      std::uint64_t next;
      std::memcpy(&here, bytes + at, sizeof here);
      std::memcpy(&next, bytes + at + 1, sizeof next);
      const std::uint64_t differences = here ^ next;
      if (const std::uint64_t zero = (differences - ones) & ~differences & (ones << 7); zero != 0) {
        return at + static_cast<std::size_t>(std::countr_zero(zero)) / 8;
      }
    }
  }
  for (; at + 1 < size; ++at) {
    if (bytes[at] == bytes[at + 1]) return at;
  }
  return size;
}

// Whether every byte of `bytes` is below `limit`: the bytes or-ed eight at a
// time answer for a limit that is a power of two (every palette of 2, 4, 8
// or 16 colours); the exact test runs only where that cannot.
bool allBelow(const std::vector<std::uint8_t>& bytes, std::size_t limit) {
  std::uint64_t any = 0;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    any |= word;
  }
  std::uint8_t bits = 0;
  for (int shift = 0; shift < 64; shift += 8) bits |= static_cast<std::uint8_t>(any >> shift);
  for (; at < bytes.size(); ++at) bits |= bytes[at];
  if (bits < limit) return true;
  return std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t byte) { return byte < limit; });
}

// `bytes` in the run-length encoding of PDF's RunLengthDecode: a run of 2 to
// 128 equal bytes as 257 − its length and the byte, the bytes between runs in
// pieces of at most 128 as their count − 1 and themselves, 128 at the end.
// A screen's rows of one colour shrink to a tenth, so that deflating them
// after it is quick.
std::vector<std::uint8_t> runLengthEncoded(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t longest = 128;
  std::vector<std::uint8_t> encoded;
  encoded.reserve(bytes.size() / 4 + 16);
  const std::uint8_t* const data = bytes.data();
  const auto literals = [&](std::size_t from, std::size_t to) {
    for (; from < to; from += longest) {
      const std::size_t count = std::min(longest, to - from);
      encoded.push_back(static_cast<std::uint8_t>(count - 1));
      encoded.insert(encoded.end(), data + from, data + from + count);
    }
  };
  std::size_t literalStart = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t run = equalBytes(data + at, std::min(longest, bytes.size() - at));
    if (run < 2) {
      at = nextPair(data, at + 1, bytes.size());
      continue;
    }
    literals(literalStart, at);
    encoded.push_back(static_cast<std::uint8_t>(257 - run));
    encoded.push_back(data[at]);
    at += run;
    literalStart = at;
  }
  literals(literalStart, at);
  encoded.push_back(128);
  return encoded;
}

// The image object (without its number) that takes a stand-in's place: the
// rows of `picture` as 8-bit grey, or as the numbers of their colours, 4 bits
// a pixel (the left one in the high half, each row begun on a byte) for a
// palette of at most 16, else 8; run-length encoded, then deflated.
std::string imageObject(const BytePicture& picture) {
  const bool grey = picture.palette.empty();
  const int bits = !grey && picture.palette.size() <= smallPalette ? 4 : 8;
  std::vector<std::uint8_t> packed;
  if (bits == 4) {
    const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) + 1) / 2;
    packed.assign(rowBytes * static_cast<std::size_t>(picture.height), 0);
    const std::size_t pairs = static_cast<std::size_t>(picture.width) / 2;
    const std::uint8_t* __restrict source = picture.pixels.data();
    std::uint8_t* __restrict row = packed.data();
    for (int y = 0; y < picture.height; ++y, row += rowBytes) {
      std::size_t i = 0;
      if constexpr (std::endian::native == std::endian::little) {
        // Eight pixels at a time: each pair's numbers (below 16) into the
        // low byte of its 16-bit lane, then the four low bytes together.
        for (; i + 4 <= pairs; i += 4) {
          std::uint64_t word;
          std::memcpy(&word, source + 2 * i, sizeof word);
          constexpr std::uint64_t lowBytes = 0x00FF00FF00FF00FFu;
          word = ((word & lowBytes) << 4) | ((word >> 8) & lowBytes);
          word = (word | word >> 8) & 0x0000FFFF0000FFFFu;
          const auto four = static_cast<std::uint32_t>(word | word >> 16);
          std::memcpy(row + i, &four, sizeof four);
        }
      }
      for (; i < pairs; ++i) row[i] = static_cast<std::uint8_t>(source[2 * i] << 4 | source[2 * i + 1]);
      source += 2 * pairs;
      if (picture.width % 2 != 0) row[rowBytes - 1] = static_cast<std::uint8_t>(*source++ << 4);
    }
  }
  const std::vector<std::uint8_t> runs = runLengthEncoded(bits == 4 ? packed : picture.pixels);
  uLongf deflatedSize = compressBound(static_cast<uLong>(runs.size()));
  std::string deflated(deflatedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize, runs.data(),
                static_cast<uLong>(runs.size()), Z_BEST_SPEED) != Z_OK) {
    throw imageError("out of memory");
  }
  deflated.resize(deflatedSize);
  std::string colourSpace = "/DeviceGray";
  if (!grey) {
    colourSpace = "[ /Indexed /DeviceRGB " + std::to_string(picture.palette.size() - 1) + " <";
    for (const std::uint32_t colour : picture.palette) {
      std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "%06X", static_cast<unsigned>(colour));
      colourSpace += hex.data();
    }
    colourSpace += "> ]";
  }
  return "<< /Type /XObject\n   /Subtype /Image\n   /Width " + std::to_string(picture.width) + "\n   /Height " +
         std::to_string(picture.height) + "\n   /ColorSpace " + colourSpace + "\n   /BitsPerComponent " +
         std::to_string(bits) + "\n   /Interpolate false\n   /Filter [ /FlateDecode /RunLengthDecode ]\n   /Length " +
         std::to_string(deflated.size()) + "\n>>\nstream\n" + deflated + "\nendstream\nendobj\n";
}

// The character at `at` of `text` and its length in bytes; nothing where
// the bytes there are not UTF-8 as Cairo takes it (no overlong forms, no
// surrogates, nothing beyond U+10FFFF).
std::optional<std::pair<char32_t, int>> characterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return std::pair{char32_t{lead}, 1};
  int length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return std::pair{value, length};
}

struct StandIn {
  std::string mark;
  std::string object;  // from "<<" to "endobj\n"
};

// Puts each stand-in's image in place of the object that holds its mark in
// `pdf`, the end of the file from byte `start` on as Cairo wrote it (objects
// "N 0 obj" ... "endobj", then a cross-reference table of 20-byte entries and
// "startxref"), and moves the offsets of the table and of "startxref" by what
// the objects before them grew. Throws PdfError when the file is not laid out
// so.
std::string replaceStandIns(const std::string& pdf, std::size_t start, const std::vector<StandIn>& standIns) {
  const auto unexpected = [] { return imageError("unexpected layout"); };
  struct Replacement {
    std::size_t from;
    std::size_t to;
    std::string text;
  };
  // One pass over the file finds every mark; each stand-in's object holds
  // exactly one, which is checked.
  std::vector<Replacement> replacements;
  std::vector<bool> found(standIns.size(), false);
  for (std::size_t at = pdf.find(standInMark); at != std::string::npos; at = pdf.find(standInMark, at + 1)) {
    const std::size_t number = at + standInMark.size();
    const std::size_t numberEnd = pdf.find(';', number);
    if (numberEnd == std::string::npos || numberEnd == number || numberEnd - number > 9) continue;
    const std::string digits = pdf.substr(number, numberEnd - number);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::size_t index = std::stoul(digits) - 1;
    if (index >= standIns.size() || pdf.compare(at, standIns[index].mark.size(), standIns[index].mark) != 0) continue;
    if (found[index]) throw unexpected();
    found[index] = true;
    const std::size_t keyword = pdf.rfind(" 0 obj\n", at);
    const std::size_t end = pdf.find("endobj\n", at);
    if (keyword == std::string::npos || end == std::string::npos) throw unexpected();
    // From the object's dictionary to its end; its number stays.
    replacements.push_back({keyword + 7, end + 7, standIns[index].object});
  }
  if (std::find(found.begin(), found.end(), false) != found.end()) throw unexpected();
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.from < b.from; });
  // A byte offset of the whole file, moved by the replacements before it.
  const auto moved = [&](std::size_t offset) {
    long long shift = 0;
    for (const Replacement& r : replacements) {
      if (start + r.from < offset) {
        shift += static_cast<long long>(r.text.size()) - static_cast<long long>(r.to - r.from);
      }
    }
    return static_cast<long long>(offset) + shift;
  };

  const std::size_t table = pdf.rfind("\nxref\n");
  const std::size_t startxref = pdf.rfind("\nstartxref\n");
  if (table == std::string::npos || startxref == std::string::npos || startxref < table) throw unexpected();
  const std::size_t header = table + 6;
  const std::size_t headerEnd = pdf.find('\n', header);
  unsigned long first = 0;
  unsigned long count = 0;
  if (headerEnd == std::string::npos ||
      std::sscanf(pdf.c_str() + header, "%lu %lu", &first, &count) != 2 ||
      headerEnd + 1 + 20 * count > startxref + 1) {
    throw unexpected();
  }
  std::string result;
  result.reserve(pdf.size() + 1024);
  std::size_t copied = 0;
  for (const Replacement& r : replacements) {
    if (r.from < copied || r.to > table) throw unexpected();
    result.append(pdf, copied, r.from - copied);
    result += r.text;
    copied = r.to;
  }
  result.append(pdf, copied, headerEnd + 1 - copied);
  for (unsigned long i = 0; i < count; ++i) {
    std::string entry = pdf.substr(headerEnd + 1 + 20 * i, 20);
    if (entry.size() != 20 || entry[17] != 'n') {
      result += entry;
      continue;
    }
    std::array<char, 16> offset{};
    std::snprintf(offset.data(), offset.size(), "%010lld", moved(std::stoull(entry.substr(0, 10))));
    result += std::string(offset.data(), 10) + entry.substr(10);
  }
  const std::size_t afterTable = headerEnd + 1 + 20 * count;
  result.append(pdf, afterTable, startxref + 11 - afterTable);
  result += std::to_string(moved(start + table + 1)) + "\n%%EOF\n";
  return result;
}

}  // namespace

std::filesystem::path dejaVuDirectory() { return LUMARET_DEJAVU_DIR; }

struct PdfDocument::State {
  std::filesystem::path target;
  std::unique_ptr<OutputFile> output;  // dropped unless finished
  // What Cairo writes goes to the output file as it comes until the first
  // stand-in is drawn; from then on it is kept here and given to the file
  // when the document is finished, the stand-ins replaced.
  std::size_t streamed = 0;
  std::string bytes;
  std::vector<StandIn> standIns;
  // The advance width of each text measured, by style, size and text.
  std::unordered_map<std::string, double> advances;
  // Each character's glyph and advance in each scaled font the texts used,
  // as Cairo's own conversion of a text finds them (one glyph a character,
  // no shaping): a text is laid out from them with the same arithmetic,
  // without converting it anew. The fonts are held, so that a pointer names
  // one font for the whole document.
  struct Glyph {
    unsigned long index;
    double xAdvance;
    double yAdvance;
  };
  struct FontGlyphs {
    cairo_scaled_font_t* font;
    std::unordered_map<char32_t, Glyph> glyphs;
  };
  std::vector<FontGlyphs> fontGlyphs;
  // The last text laid out.
  std::vector<cairo_glyph_t> laidGlyphs;
  std::vector<cairo_text_cluster_t> laidClusters;
  double laidEnd = 0;
  bool writeFailed = false;
  const FontSet* fonts = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int page = 0;
  bool pageOpen = false;
  PageOrientation orientation = PageOrientation::portrait;
  bool finished = false;

  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* state = static_cast<State*>(closure);
    try {
      if (state->standIns.empty()) {
        state->output->write(std::string_view(reinterpret_cast<const char*>(data), length));
        state->streamed += length;
      } else {
        state->bytes.append(reinterpret_cast<const char*>(data), length);
      }
    } catch (const OutputFileError&) {
      state->writeFailed = true;
      return CAIRO_STATUS_WRITE_ERROR;
    } catch (const std::bad_alloc&) {
      state->writeFailed = true;
      return CAIRO_STATUS_NO_MEMORY;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  void check(const char* what) const {
    const cairo_status_t status = cairo_status(cr);
    if (status != CAIRO_STATUS_SUCCESS) {
      throw PdfError(substitute(tr("the PDF cannot be drawn (%s): %s"), {what, cairo_status_to_string(status)}));
    }
  }

  // Frees everything; the temporary file goes unless the document was finished.
  void release() noexcept {
    for (const FontGlyphs& font : fontGlyphs) cairo_scaled_font_destroy(font.font);
    fontGlyphs.clear();
    if (cr) cairo_destroy(cr);
    cr = nullptr;
    if (surface) {
      cairo_surface_finish(surface);
      cairo_surface_destroy(surface);
    }
    surface = nullptr;
    output.reset();
  }

  void select(FontStyle style, double sizePoints) {
    cairo_set_font_face(cr, fonts->faces[static_cast<std::size_t>(style)]);
    cairo_set_font_size(cr, sizePoints / pointsPerMillimetre);
  }

  // Draws the stand-in of the image `object` (`pixelWidth` × `pixelHeight`)
  // where it goes, `width` mm wide; finish() puts the image in its place.
  void standIn(const std::string& object, int pixelWidth, int pixelHeight, PointMm topLeft, double width) {
    const std::string mark = std::string(standInMark) + std::to_string(standIns.size() + 1) + ";";
    standIns.push_back({mark, object});
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    auto* jpeg = new std::string(standInJpeg(mark));
    const cairo_status_t attached = cairo_surface_set_mime_data(
        pixel, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(jpeg->data()), jpeg->size(),
        [](void* data) { delete static_cast<std::string*>(data); }, jpeg);
    if (attached != CAIRO_STATUS_SUCCESS) {
      delete jpeg;
      cairo_surface_destroy(pixel);
      throw imageError(cairo_status_to_string(attached));
    }
    cairo_save(cr);
    cairo_translate(cr, topLeft.x, topLeft.y);
    cairo_scale(cr, width, width * pixelHeight / pixelWidth);
    cairo_set_source_surface(cr, pixel, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, 1, 1);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(pixel);
    check("image");
  }

  // Lays `text` out in the current font from x, y into laidGlyphs and
  // laidClusters (its end in laidEnd), as Cairo's conversion would; false
  // for a text that is not valid UTF-8 or a character the font does not
  // convert to one glyph, which are left to Cairo.
  bool layOut(std::string_view text, double x, double y) {
    cairo_scaled_font_t* const current = cairo_get_scaled_font(cr);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    auto font = std::find_if(fontGlyphs.begin(), fontGlyphs.end(),
                             [&](const FontGlyphs& known) { return known.font == current; });
    if (font == fontGlyphs.end()) {
      fontGlyphs.push_back({cairo_scaled_font_reference(current), {}});
      font = fontGlyphs.end() - 1;
    }
    laidGlyphs.clear();
    laidClusters.clear();
    for (std::size_t at = 0; at < text.size();) {
      const auto character = characterAt(text, at);
      if (!character) return false;
      auto known = font->glyphs.find(character->first);
      if (known == font->glyphs.end()) {
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
            font->font, 0, 0, text.data() + at, character->second, &glyphs, &count, nullptr, nullptr, nullptr);
        if (status != CAIRO_STATUS_SUCCESS || count != 1) {
          cairo_glyph_free(glyphs);
          return false;
        }
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(font->font, glyphs, 1, &extents);
        known = font->glyphs.emplace(character->first, Glyph{glyphs[0].index, extents.x_advance, extents.y_advance})
                    .first;
        cairo_glyph_free(glyphs);
      }
      laidGlyphs.push_back({known->second.index, x, y});
      x += known->second.xAdvance;
      y += known->second.yAdvance;
      laidClusters.push_back({character->second, 1});
      at += static_cast<std::size_t>(character->second);
    }
    laidEnd = x;
    return true;
  }

  void setColour(Colour colour) { cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue); }

  void setStroke(double widthMm, Colour colour, double dashMm) {
    setColour(colour);
    cairo_set_line_width(cr, widthMm);
    if (dashMm > 0) {
      cairo_set_dash(cr, &dashMm, 1, 0);
    } else {
      cairo_set_dash(cr, nullptr, 0, 0);
    }
  }
};

PdfDocument::PdfDocument(const std::filesystem::path& target, const PdfMetadata& metadata)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = target;
  try {
    s.fonts = &documentFonts();
    // Written by the rules of a save (console/OutputFile.h); "-" is standard
    // output.
    try {
      s.output = std::make_unique<OutputFile>(target.string());
    } catch (const OutputFileError& error) {
      throw PdfError(error.what());
    }
    s.surface = cairo_pdf_surface_create_for_stream(State::write, &s, a4Width * pointsPerMillimetre,
                                                    a4Height * pointsPerMillimetre);
    if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS) {
      throw PdfError(substitute(tr("%s cannot be created: %s"),
                                {target.string(), cairo_status_to_string(cairo_surface_status(s.surface))}));
    }
    cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_TITLE, metadata.title.c_str());
    cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_SUBJECT, metadata.subject.c_str());
    cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_CREATOR, "Lumaret");
    if (!metadata.creationDate.empty()) {
      cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_CREATE_DATE,
                                     metadata.creationDate.c_str());
    }
    s.cr = cairo_create(s.surface);
    s.check("document");
  } catch (...) {
    s.release();
    throw;
  }
}

PdfDocument::~PdfDocument() { state_->release(); }

void PdfDocument::beginPage(PageOrientation orientation) {
  State& s = *state_;
  if (s.pageOpen) endPage();
  s.orientation = orientation;
  cairo_pdf_surface_set_size(s.surface, pageWidth() * pointsPerMillimetre, pageHeight() * pointsPerMillimetre);
  cairo_identity_matrix(s.cr);
  cairo_scale(s.cr, pointsPerMillimetre, pointsPerMillimetre);
  cairo_set_line_join(s.cr, CAIRO_LINE_JOIN_MITER);
  s.pageOpen = true;
  ++s.page;
}

void PdfDocument::endPage() {
  State& s = *state_;
  if (!s.pageOpen) return;
  cairo_show_page(s.cr);
  s.pageOpen = false;
  s.check("page");
}


double PdfDocument::pageWidth() const {
  return state_->orientation == PageOrientation::portrait ? a4Width : a4Height;
}

double PdfDocument::pageHeight() const {
  return state_->orientation == PageOrientation::portrait ? a4Height : a4Width;
}

void PdfDocument::text(PointMm at, std::string_view text, FontStyle style, double sizePoints,
                       TextAlign align, Colour colour) {
  textRow(at.y, {{at.x, text, align}}, style, sizePoints, colour);
}

void PdfDocument::textRow(double baseline, const std::vector<PlacedText>& texts, FontStyle style,
                          double sizePoints, Colour colour) {
  State& s = *state_;
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  const auto show = [&] {
    if (glyphs.empty()) return;
    s.select(style, sizePoints);
    s.setColour(colour);
    cairo_show_text_glyphs(s.cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                           cairo_text_cluster_flags_t{});
    utf8.clear();
    glyphs.clear();
    clusters.clear();
  };
  for (const PlacedText& placed : texts) {
    // Cairo reads a text to its first zero byte.
    const std::string_view text = placed.text.substr(0, placed.text.find('\0'));
    if (text.empty()) continue;
    double x = placed.x;
    if (placed.align != TextAlign::left) {
      const double advance = textWidth(text, style, sizePoints);
      x -= placed.align == TextAlign::centre ? advance / 2 : advance;
    }
    s.select(style, sizePoints);
    cairo_move_to(s.cr, x, baseline);
    // From the current point as Cairo keeps it, as its own show_text starts.
    double startX = 0;
    double startY = 0;
    cairo_get_current_point(s.cr, &startX, &startY);
    if (s.layOut(text, startX, startY)) {
      utf8 += text;
      glyphs.insert(glyphs.end(), s.laidGlyphs.begin(), s.laidGlyphs.end());
      clusters.insert(clusters.end(), s.laidClusters.begin(), s.laidClusters.end());
    } else {
      // A text Cairo is to convert itself, in its turn.
      show();
      s.setColour(colour);
      cairo_move_to(s.cr, x, baseline);
      cairo_show_text(s.cr, std::string(text).c_str());
    }
  }
  show();
  cairo_new_path(s.cr);
}

double PdfDocument::paragraph(PointMm at, std::string_view text, FontStyle style, double sizePoints,
                              double width, double lineStep) {
  std::string line;
  double y = at.y;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string word(text.substr(start, end - start));
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && textWidth(longer, style, sizePoints) > width) {
      this->text({at.x, y}, line, style, sizePoints);
      y += lineStep;
      line = word;
    } else {
      line = longer;
    }
    start = end + 1;
  }
  if (!line.empty()) {
    this->text({at.x, y}, line, style, sizePoints);
    y += lineStep;
  }
  return y;
}

double PdfDocument::textWidth(std::string_view text, FontStyle style, double sizePoints) {
  State& s = *state_;
  // A page's table measures its cells and then draws them aligned: each text
  // is measured once.
  std::string key(sizeof sizePoints + 1, '\0');
  key[0] = static_cast<char>(style);
  std::memcpy(key.data() + 1, &sizePoints, sizeof sizePoints);
  key += text;
  if (const auto known = s.advances.find(key); known != s.advances.end()) return known->second;
  s.select(style, sizePoints);
  const char* const utf8 = key.c_str() + 1 + sizeof sizePoints;
  double advance = 0;
  if (s.layOut(std::string_view(utf8), 0, 0)) {
    // Cairo's advance of a text: from its first glyph to the end of its last.
    advance = s.laidGlyphs.empty() ? 0 : s.laidEnd - s.laidGlyphs.front().x;
  } else {
    cairo_text_extents_t extents;
    cairo_text_extents(s.cr, utf8, &extents);
    advance = extents.x_advance;
  }
  s.advances.emplace(std::move(key), advance);
  return advance;
}

void PdfDocument::line(PointMm from, PointMm to, double widthMm, Colour colour, double dashMm) {
  State& s = *state_;
  s.setStroke(widthMm, colour, dashMm);
  cairo_move_to(s.cr, from.x, from.y);
  cairo_line_to(s.cr, to.x, to.y);
  cairo_stroke(s.cr);
}

void PdfDocument::polyline(const std::vector<PointMm>& points, double widthMm, Colour colour, double dashMm) {
  if (points.size() < 2) return;
  State& s = *state_;
  s.setStroke(widthMm, colour, dashMm);
  cairo_set_line_join(s.cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(s.cr, points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(s.cr, points[i].x, points[i].y);
  cairo_stroke(s.cr);
  cairo_set_line_join(s.cr, CAIRO_LINE_JOIN_MITER);
}

void PdfDocument::fillRectangle(PointMm topLeft, double width, double height, Colour colour) {
  State& s = *state_;
  s.setColour(colour);
  cairo_rectangle(s.cr, topLeft.x, topLeft.y, width, height);
  cairo_fill(s.cr);
}

void PdfDocument::strokeRectangle(PointMm topLeft, double width, double height, double widthMm,
                                  Colour colour) {
  State& s = *state_;
  s.setStroke(widthMm, colour, 0);
  cairo_rectangle(s.cr, topLeft.x, topLeft.y, width, height);
  cairo_stroke(s.cr);
}

void PdfDocument::circle(PointMm centre, double radius, double widthMm, Colour colour, double dashMm) {
  State& s = *state_;
  s.setStroke(widthMm, colour, dashMm);
  cairo_new_sub_path(s.cr);
  cairo_arc(s.cr, centre.x, centre.y, radius, 0, 2 * 3.14159265358979323846);
  cairo_stroke(s.cr);
}

void PdfDocument::polygon(const std::vector<PointMm>& points, Colour fill, double widthMm) {
  if (points.size() < 3) return;
  State& s = *state_;
  cairo_move_to(s.cr, points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(s.cr, points[i].x, points[i].y);
  cairo_close_path(s.cr);
  s.setColour(fill);
  cairo_fill_preserve(s.cr);
  s.setStroke(widthMm, {}, 0);
  cairo_stroke(s.cr);
}

void PdfDocument::image(const PngImage& picture, PointMm topLeft, double width) {
  if (picture.width <= 0 || picture.height <= 0) return;
  State& s = *state_;
  if (std::optional<BytePicture> asItIs = bytePicture(picture)) {
    s.standIn(imageObject(*asItIs), asItIs->width, asItIs->height, topLeft, width);
    return;
  }
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(pixels);
    throw PdfError(substitute(tr("the PDF cannot be drawn (%s): %s"), {"image", "out of memory"}));
  }
  cairo_surface_flush(pixels);
  unsigned char* data = cairo_image_surface_get_data(pixels);
  const int stride = cairo_image_surface_get_stride(pixels);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint8_t* source = &picture.rgb[static_cast<std::size_t>(y) * picture.width * 3];
    for (int x = 0; x < picture.width; ++x) {
      row[x] = (std::uint32_t{source[0]} << 16) | (std::uint32_t{source[1]} << 8) | source[2];
      source += 3;
    }
  }
  cairo_surface_mark_dirty(pixels);

  cairo_save(s.cr);
  cairo_translate(s.cr, topLeft.x, topLeft.y);
  const double scale = width / picture.width;
  cairo_scale(s.cr, scale, scale);
  cairo_set_source_surface(s.cr, pixels, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(s.cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(s.cr, 0, 0, picture.width, picture.height);
  cairo_fill(s.cr);
  cairo_restore(s.cr);
  cairo_surface_destroy(pixels);
  s.check("image");
}

PreparedPicture::PreparedPicture(const BytePicture& picture) : width_(picture.width), height_(picture.height) {
  if (picture.width <= 0 || picture.height <= 0) return;
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    throw imageError("pixels do not match the size");
  }
  if (!picture.palette.empty() &&
      (picture.palette.size() > largePalette || !allBelow(picture.pixels, picture.palette.size()))) {
    throw imageError("colour not in the palette");
  }
  object_ = imageObject(picture);
}

void PdfDocument::image(const BytePicture& picture, PointMm topLeft, double width) {
  image(PreparedPicture(picture), topLeft, width);
}

void PdfDocument::image(const PreparedPicture& picture, PointMm topLeft, double width) {
  if (picture.width_ <= 0 || picture.height_ <= 0) return;
  state_->standIn(picture.object_, picture.width_, picture.height_, topLeft, width);
}

void PdfDocument::clip(PointMm topLeft, double width, double height) {
  State& s = *state_;
  cairo_save(s.cr);
  cairo_rectangle(s.cr, topLeft.x, topLeft.y, width, height);
  cairo_clip(s.cr);
}

void PdfDocument::unclip() { cairo_restore(state_->cr); }

void PdfDocument::outline(std::string_view title) {
  State& s = *state_;
  const std::string utf8(title);
  const std::string link = "page=" + std::to_string(s.page);
  cairo_pdf_surface_add_outline(s.surface, CAIRO_PDF_OUTLINE_ROOT, utf8.c_str(), link.c_str(),
                                CAIRO_PDF_OUTLINE_FLAG_OPEN);
}

void PdfDocument::finish() {
  State& s = *state_;
  endPage();
  cairo_destroy(s.cr);
  s.cr = nullptr;
  cairo_surface_finish(s.surface);
  const cairo_status_t status = cairo_surface_status(s.surface);
  cairo_surface_destroy(s.surface);
  s.surface = nullptr;
  if (status != CAIRO_STATUS_SUCCESS || s.writeFailed) {
    throw PdfError(substitute(tr("%s not written"), {s.target.string()}));
  }
  try {
    if (!s.standIns.empty()) s.output->write(replaceStandIns(s.bytes, s.streamed, s.standIns));
    s.output->commit();
  } catch (const OutputFileError& error) {
    throw PdfError(error.what());
  }
  s.finished = true;
}

}  // namespace lumaret
