// Cairo and FreeType are loaded when the first PDF is made, not when the
// program starts: the commands that make no PDF, the screens and the program's
// start stay free of them and of the many libraries they pull in. Each Cairo
// or FreeType function the documents use is defined here with the signature
// of its header and forwards to the library's own, found on its first call.
// A function newly used in the documents is added below (the link fails
// without it).

#include <dlfcn.h>

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "base/Messages.h"
#include "documents/PdfDocument.h"

namespace lumaret {
namespace {

// The libraries by their sonames, opened once; a library that is not there
// fails the document that needs it with PdfError.
void* openLibrary(const char* soname) {
  // RTLD_NOW resolves the library's undefined functions during dlopen, so a broken dependency
  // shows up here as a null handle and not in the middle of drawing a page. RTLD_LOCAL keeps the
  // library's names out of the lookup for libraries loaded later; the forwarders below don't need
  // them there, because they search through the handle.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  // dlerror reports the latest failure of the dl functions and clears it, so it has to be read
  // before another of them is called.
  if (!library) throw PdfError(substitute(tr("library cannot be loaded: %s"), {dlerror()}));
  return library;
}

void* cairoLibrary() {
  // A local static is set up on the first call, which is what delays the loading, and other
  // threads arriving meanwhile wait for it. If openLibrary throws, the static stays uninitialised
  // and the next call tries again. The handle is not closed here, so the function pointers kept by
  // the forwarders stay valid until the program ends.
  static void* const library = openLibrary("libcairo.so.2");
  return library;
}

void* freeTypeLibrary() {
  // The loader keeps one copy of a library per soname. Where libcairo itself depends on this
  // soname, both therefore work with the same FreeType, which matters because a face opened with
  // FT_New_Face is handed on to cairo_ft_font_face_create_for_ft_face. A different soname here
  // could bring a second FreeType into the process.
  static void* const library = openLibrary("libfreetype.so.6");
  return library;
}

void* entry(void* library, const char* name) {
  // The search must go through the library's handle: the program defines functions of the same
  // names below, and a global lookup could find the forwarder itself, which would then call itself
  // without end.
  void* function = dlsym(library, name);
  // A missing function fails at the first call of its forwarder, not when the library is opened. A
  // Cairo that lacks one function still serves the others.
  if (!function) throw PdfError(substitute(tr("function %s is missing: %s"), {name, dlerror()}));
  return function;
}

}  // namespace
}  // namespace lumaret

// Defines one forwarder at global scope with C linkage, so that it is the very function the header
// declares and the documents link against. For cairo_fill, `library##Library` becomes cairoLibrary
// and `#name` the string "cairo_fill"; decltype(&name) takes the pointer type from the header's
// declaration. Each forwarder has its own static pointer, so the lookup happens once per function
// and is repeated after a throw. `return` also suits void functions, since C++ allows returning a
// void expression.
#define LUMARET_FORWARD(library, result, name, parameters, arguments)                      \
  extern "C" result name parameters {                                                      \
    static const auto function =                                                           \
        reinterpret_cast<decltype(&name)>(lumaret::entry(lumaret::library##Library(), #name)); \
    return function arguments;                                                             \
  }

// The first argument must be spelled freeType or cairo to match the two functions above; it names
// the library that exports the function, so cairo_ft_font_face_create_for_ft_face belongs to
// cairo. The parentheses keep each list together as one macro argument. The second list must
// repeat the parameters in their order: the compiler checks only types, so swapping two of the
// doubles of cairo_arc would compile and draw something else. A parameter called library, as in
// FT_New_Face, does no harm, because macro arguments are put in without being searched for the
// macro's own parameter names.
LUMARET_FORWARD(freeType, FT_Error, FT_Init_FreeType, (FT_Library* alibrary), (alibrary))
LUMARET_FORWARD(freeType, FT_Error, FT_New_Face, (FT_Library library, const char* filepathname, FT_Long face_index, FT_Face* aface), (library, filepathname, face_index, aface))
LUMARET_FORWARD(cairo, void, cairo_arc, (cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2), (cr, xc, yc, radius, angle1, angle2))
LUMARET_FORWARD(cairo, void, cairo_clip, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_close_path, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, cairo_t*, cairo_create, (cairo_surface_t* target), (target))
LUMARET_FORWARD(cairo, void, cairo_destroy, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_fill, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_fill_preserve, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, cairo_font_face_t*, cairo_ft_font_face_create_for_ft_face, (FT_Face face, int load_flags), (face, load_flags))
LUMARET_FORWARD(cairo, cairo_pattern_t*, cairo_get_source, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_identity_matrix, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, cairo_surface_t*, cairo_image_surface_create, (cairo_format_t format, int width, int height), (format, width, height))
LUMARET_FORWARD(cairo, unsigned char*, cairo_image_surface_get_data, (cairo_surface_t* surface), (surface))
LUMARET_FORWARD(cairo, int, cairo_image_surface_get_stride, (cairo_surface_t* surface), (surface))
LUMARET_FORWARD(cairo, void, cairo_line_to, (cairo_t* cr, double x, double y), (cr, x, y))
LUMARET_FORWARD(cairo, void, cairo_move_to, (cairo_t* cr, double x, double y), (cr, x, y))
LUMARET_FORWARD(cairo, void, cairo_new_path, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_new_sub_path, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_pattern_set_filter, (cairo_pattern_t* pattern, cairo_filter_t filter), (pattern, filter))
LUMARET_FORWARD(cairo, int, cairo_pdf_surface_add_outline, (cairo_surface_t* surface, int parent_id, const char* utf8, const char* link_attribs, cairo_pdf_outline_flags_t flags), (surface, parent_id, utf8, link_attribs, flags))
LUMARET_FORWARD(cairo, cairo_surface_t*, cairo_pdf_surface_create_for_stream, (cairo_write_func_t write_func, void* closure, double width_in_points, double height_in_points), (write_func, closure, width_in_points, height_in_points))
LUMARET_FORWARD(cairo, void, cairo_pdf_surface_set_metadata, (cairo_surface_t* surface, cairo_pdf_metadata_t metadata, const char* utf8), (surface, metadata, utf8))
LUMARET_FORWARD(cairo, void, cairo_pdf_surface_set_size, (cairo_surface_t* surface, double width_in_points, double height_in_points), (surface, width_in_points, height_in_points))
LUMARET_FORWARD(cairo, void, cairo_rectangle, (cairo_t* cr, double x, double y, double width, double height), (cr, x, y, width, height))
LUMARET_FORWARD(cairo, void, cairo_restore, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_save, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_scale, (cairo_t* cr, double sx, double sy), (cr, sx, sy))
LUMARET_FORWARD(cairo, void, cairo_set_dash, (cairo_t* cr, const double* dashes, int num_dashes, double offset), (cr, dashes, num_dashes, offset))
LUMARET_FORWARD(cairo, void, cairo_set_font_face, (cairo_t* cr, cairo_font_face_t* font_face), (cr, font_face))
LUMARET_FORWARD(cairo, void, cairo_set_font_size, (cairo_t* cr, double size), (cr, size))
LUMARET_FORWARD(cairo, void, cairo_set_line_join, (cairo_t* cr, cairo_line_join_t line_join), (cr, line_join))
LUMARET_FORWARD(cairo, void, cairo_set_line_width, (cairo_t* cr, double width), (cr, width))
LUMARET_FORWARD(cairo, void, cairo_set_source_rgb, (cairo_t* cr, double red, double green, double blue), (cr, red, green, blue))
LUMARET_FORWARD(cairo, void, cairo_set_source_surface, (cairo_t* cr, cairo_surface_t* surface, double x, double y), (cr, surface, x, y))
LUMARET_FORWARD(cairo, void, cairo_show_page, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_show_text, (cairo_t* cr, const char* utf8), (cr, utf8))
LUMARET_FORWARD(cairo, void, cairo_show_text_glyphs, (cairo_t* cr, const char* utf8, int utf8_len, const cairo_glyph_t* glyphs, int num_glyphs, const cairo_text_cluster_t* clusters, int num_clusters, cairo_text_cluster_flags_t cluster_flags), (cr, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters, cluster_flags))
LUMARET_FORWARD(cairo, cairo_scaled_font_t*, cairo_get_scaled_font, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_get_current_point, (cairo_t* cr, double* x, double* y), (cr, x, y))
LUMARET_FORWARD(cairo, cairo_scaled_font_t*, cairo_scaled_font_reference, (cairo_scaled_font_t* scaled_font), (scaled_font))
LUMARET_FORWARD(cairo, void, cairo_scaled_font_destroy, (cairo_scaled_font_t* scaled_font), (scaled_font))
LUMARET_FORWARD(cairo, cairo_status_t, cairo_scaled_font_text_to_glyphs, (cairo_scaled_font_t* scaled_font, double x, double y, const char* utf8, int utf8_len, cairo_glyph_t** glyphs, int* num_glyphs, cairo_text_cluster_t** clusters, int* num_clusters, cairo_text_cluster_flags_t* cluster_flags), (scaled_font, x, y, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters, cluster_flags))
LUMARET_FORWARD(cairo, void, cairo_scaled_font_glyph_extents, (cairo_scaled_font_t* scaled_font, const cairo_glyph_t* glyphs, int num_glyphs, cairo_text_extents_t* extents), (scaled_font, glyphs, num_glyphs, extents))
LUMARET_FORWARD(cairo, void, cairo_glyph_free, (cairo_glyph_t* glyphs), (glyphs))
LUMARET_FORWARD(cairo, cairo_status_t, cairo_status, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, const char*, cairo_status_to_string, (cairo_status_t status), (status))
LUMARET_FORWARD(cairo, void, cairo_stroke, (cairo_t* cr), (cr))
LUMARET_FORWARD(cairo, void, cairo_surface_destroy, (cairo_surface_t* surface), (surface))
LUMARET_FORWARD(cairo, void, cairo_surface_finish, (cairo_surface_t* surface), (surface))
LUMARET_FORWARD(cairo, void, cairo_surface_flush, (cairo_surface_t* surface), (surface))
LUMARET_FORWARD(cairo, void, cairo_surface_mark_dirty, (cairo_surface_t* surface), (surface))
LUMARET_FORWARD(cairo, cairo_status_t, cairo_surface_set_mime_data, (cairo_surface_t* surface, const char* mime_type, const unsigned char* data, unsigned long length, cairo_destroy_func_t destroy, void* closure), (surface, mime_type, data, length, destroy, closure))
LUMARET_FORWARD(cairo, cairo_status_t, cairo_surface_status, (cairo_surface_t* surface), (surface))
LUMARET_FORWARD(cairo, void, cairo_text_extents, (cairo_t* cr, const char* utf8, cairo_text_extents_t* extents), (cr, utf8, extents))
LUMARET_FORWARD(cairo, void, cairo_translate, (cairo_t* cr, double tx, double ty), (cr, tx, ty))

#undef LUMARET_FORWARD
