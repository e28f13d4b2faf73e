#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/PngImage.h"
#include "documents/PageGeometry.h"
#include "documents/PageLayout.h"

namespace lumaret {

// A PDF that cannot be made or written; the message (UTF-8) says why in one line.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PageOrientation { portrait, landscape };
enum class FontStyle { regular, bold, mono };
enum class TextAlign { left, centre, right };

// A colour with components from 0 to 1; the default is black.
struct Colour {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// A picture of one byte a pixel, row-major, top row first: grey levels (0
// black, 255 white) when `palette` is empty, else each byte the number of its
// colour in `palette` (0xRRGGBB, at most 256 colours).
struct BytePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint32_t> palette;
};

// A picture made ready for a PdfDocument before it is drawn: its pixels
// checked, packed and compressed as the document's image, so that a page made
// ahead keeps a few kilobytes instead of its pixels, and a picture that does
// not fit fails before anything is drawn.
class PreparedPicture {
 public:
  PreparedPicture() = default;
  // Throws PdfError when the pixels do not match the size or name a colour
  // the palette does not have.
  explicit PreparedPicture(const BytePicture& picture);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  friend class PdfDocument;
  int width_ = 0;
  int height_ = 0;
  std::string object_;  // the image object's dictionary and stream
};

// What the document's information dictionary says.
struct PdfMetadata {
  std::string title;    // UTF-8
  std::string subject;  // UTF-8
  // "YYYY-MM-DDThh:mm:ss", or empty for the time the document is made.
  std::string creationDate;
};

// A PDF of A4 pages written with Cairo. Coordinates are millimetres from the
// top left corner of the page; text is real text in the DejaVu fonts, embedded,
// so that it can be searched and copied; pictures keep their pixels and are
// enlarged without smoothing. The document is written to a temporary file
// beside `target` and renamed over it by finish(), so a document that fails or
// is abandoned leaves no partial file and an earlier file intact.
class PdfDocument {
 public:
  static constexpr double a4Width = a4ShortSide;  // mm, portrait
  static constexpr double a4Height = a4LongSide;  // mm, portrait

  // Throws PdfError when the fonts cannot be loaded or the file not created.
  PdfDocument(const std::filesystem::path& target, const PdfMetadata& metadata);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Starts a page; a page still open is ended first.
  void beginPage(PageOrientation orientation);
  void endPage();
  double pageWidth() const;   // mm
  double pageHeight() const;  // mm

  // `text` (UTF-8) with its baseline at `at.y`, starting at, centred on or
  // ending at `at.x`.
  void text(PointMm at, std::string_view text, FontStyle style, double sizePoints,
            TextAlign align = TextAlign::left, Colour colour = {});
  // Texts of one style, size and colour on the baseline `baseline`, each
  // starting, centred on or ending at its own x, as text() places them, but
  // given to Cairo in one piece: Cairo's cost is mostly by the piece, so a
  // table's row costs as much as one text.
  struct PlacedText {
    double x;
    std::string_view text;
    TextAlign align = TextAlign::left;
  };
  void textRow(double baseline, const std::vector<PlacedText>& texts, FontStyle style, double sizePoints,
               Colour colour = {});
  // `text` broken at blanks into lines at most `width` mm wide (a word wider
  // than that stands alone), the first baseline at `at.y`, the next ones
  // `lineStep` mm apart. Returns the baseline after the last line.
  double paragraph(PointMm at, std::string_view text, FontStyle style, double sizePoints, double width,
                   double lineStep);
  // The advance width of `text` in mm.
  double textWidth(std::string_view text, FontStyle style, double sizePoints);

  // A straight line `widthMm` wide; with `dashMm` > 0 dashed in pieces that long.
  void line(PointMm from, PointMm to, double widthMm, Colour colour = {}, double dashMm = 0);
  // Straight lines through `points` in their order, `widthMm` wide, dashed as line().
  void polyline(const std::vector<PointMm>& points, double widthMm, Colour colour = {}, double dashMm = 0);
  void fillRectangle(PointMm topLeft, double width, double height, Colour colour);
  void strokeRectangle(PointMm topLeft, double width, double height, double widthMm,
                       Colour colour = {});
  void circle(PointMm centre, double radius, double widthMm, Colour colour = {}, double dashMm = 0);
  // A closed polygon, filled with `fill` and outlined `widthMm` wide in black.
  void polygon(const std::vector<PointMm>& points, Colour fill, double widthMm);

  // The picture with its top left corner at `topLeft`, `width` mm wide and as
  // high as its proportions give; each pixel a sharp square (no interpolation).
  // A picture of at most 16 colours goes in as an indexed image of 4 bits a
  // pixel, a grey one as 8-bit grey.
  void image(const PngImage& picture, PointMm topLeft, double width);
  // The same for a picture of grey levels or colour numbers: grey goes in as
  // 8-bit grey, a palette of at most 16 colours as 4 bits a pixel, a larger
  // one as 8 bits. Throws PdfError as PreparedPicture does.
  void image(const BytePicture& picture, PointMm topLeft, double width);
  void image(const PreparedPicture& picture, PointMm topLeft, double width);

  // Until unclip, only the rectangle is drawn on; clips do not nest.
  void clip(PointMm topLeft, double width, double height);
  void unclip();

  // A bookmark in the document outline that opens the current page.
  void outline(std::string_view title);

  // Ends the open page, completes the file and renames it over the target.
  // Throws PdfError when anything could not be written.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The directory of the DejaVu fonts the documents embed.
std::filesystem::path dejaVuDirectory();

}  // namespace lumaret
