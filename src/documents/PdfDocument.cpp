#include "documents/PdfDocument.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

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

}  // namespace

std::filesystem::path dejaVuDirectory() { return LUMARET_DEJAVU_DIR; }

struct PdfDocument::State {
  std::filesystem::path target;
  std::unique_ptr<OutputFile> output;  // dropped unless finished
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
      state->output->write(std::string_view(reinterpret_cast<const char*>(data), length));
    } catch (const OutputFileError&) {
      state->writeFailed = true;
      return CAIRO_STATUS_WRITE_ERROR;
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
  State& s = *state_;
  const std::string utf8(text);
  s.select(style, sizePoints);
  double x = at.x;
  if (align != TextAlign::left) {
    cairo_text_extents_t extents;
    cairo_text_extents(s.cr, utf8.c_str(), &extents);
    x -= align == TextAlign::centre ? extents.x_advance / 2 : extents.x_advance;
  }
  s.setColour(colour);
  cairo_move_to(s.cr, x, at.y);
  cairo_show_text(s.cr, utf8.c_str());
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
  const std::string utf8(text);
  s.select(style, sizePoints);
  cairo_text_extents_t extents;
  cairo_text_extents(s.cr, utf8.c_str(), &extents);
  return extents.x_advance;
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
    s.output->commit();
  } catch (const OutputFileError& error) {
    throw PdfError(error.what());
  }
  s.finished = true;
}

}  // namespace lumaret
