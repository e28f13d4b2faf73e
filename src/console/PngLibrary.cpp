// libpng (and with it zlib) is loaded when the first PNG is written or read,
// not when the program starts (base/LateLibrary.h): the commands and screens
// that make no PNG start without them. Each libpng function PngImage.cpp uses
// is defined here with the signature of its header.

#include <png.h>

#include "base/LateLibrary.h"

// The macros below tie each libpng function to this library. An entry gives the parameter list and
// then the same names again as arguments, so both must agree in order. A libpng function newly
// called in PngImage.cpp needs an entry here too, including one reached only through a macro:
// png_set_longjmp_fn is listed because png_jmpbuf expands to it. png_longjmp and png_error use the
// form for functions that do not return, as png.h declares them. The soname must belong to the
// same libpng series as the included png.h, since the create functions compare the version string
// they are given with their own.
LUMARET_LATE_LIBRARY(pngLibrary, "libpng16.so.16")

#define LUMARET_PNG(result, name, parameters, arguments) \
  LUMARET_LATE_FUNCTION(pngLibrary, result, name, parameters, arguments)

LUMARET_PNG(png_structp, png_create_write_struct, (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn), (user_png_ver, error_ptr, error_fn, warn_fn))
LUMARET_PNG(png_structp, png_create_read_struct, (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn), (user_png_ver, error_ptr, error_fn, warn_fn))
LUMARET_PNG(png_infop, png_create_info_struct, (png_const_structrp png_ptr), (png_ptr))
LUMARET_PNG(void, png_destroy_write_struct, (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr), (png_ptr_ptr, info_ptr_ptr))
LUMARET_PNG(void, png_destroy_read_struct, (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr), (png_ptr_ptr, info_ptr_ptr, end_info_ptr_ptr))
LUMARET_PNG(jmp_buf*, png_set_longjmp_fn, (png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size), (png_ptr, longjmp_fn, jmp_buf_size))
LUMARET_LATE_NORETURN_FUNCTION(pngLibrary, png_longjmp, (png_const_structrp png_ptr, int val), (png_ptr, val))
LUMARET_LATE_NORETURN_FUNCTION(pngLibrary, png_error, (png_const_structrp png_ptr, png_const_charp error_message), (png_ptr, error_message))
LUMARET_PNG(png_voidp, png_get_error_ptr, (png_const_structrp png_ptr), (png_ptr))
LUMARET_PNG(png_voidp, png_get_io_ptr, (png_const_structrp png_ptr), (png_ptr))
LUMARET_PNG(void, png_set_write_fn, (png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn, png_flush_ptr output_flush_fn), (png_ptr, io_ptr, write_data_fn, output_flush_fn))
LUMARET_PNG(void, png_init_io, (png_structrp png_ptr, png_FILE_p fp), (png_ptr, fp))
LUMARET_PNG(void, png_set_IHDR, (png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth, int color_type, int interlace_method, int compression_method, int filter_method), (png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method, compression_method, filter_method))
LUMARET_PNG(void, png_set_filter, (png_structrp png_ptr, int method, int filters), (png_ptr, method, filters))
LUMARET_PNG(void, png_set_compression_level, (png_structrp png_ptr, int level), (png_ptr, level))
LUMARET_PNG(void, png_write_info, (png_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(void, png_write_row, (png_structrp png_ptr, png_const_bytep row), (png_ptr, row))
LUMARET_PNG(void, png_write_end, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(void, png_read_info, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(png_byte, png_get_color_type, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(png_byte, png_get_bit_depth, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(void, png_set_strip_16, (png_structrp png_ptr), (png_ptr))
LUMARET_PNG(void, png_set_palette_to_rgb, (png_structrp png_ptr), (png_ptr))
LUMARET_PNG(void, png_set_expand_gray_1_2_4_to_8, (png_structrp png_ptr), (png_ptr))
LUMARET_PNG(void, png_set_gray_to_rgb, (png_structrp png_ptr), (png_ptr))
LUMARET_PNG(void, png_set_strip_alpha, (png_structrp png_ptr), (png_ptr))
LUMARET_PNG(void, png_read_update_info, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(png_uint_32, png_get_image_width, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(png_uint_32, png_get_image_height, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(size_t, png_get_rowbytes, (png_const_structrp png_ptr, png_const_inforp info_ptr), (png_ptr, info_ptr))
LUMARET_PNG(void, png_read_row, (png_structrp png_ptr, png_bytep row, png_bytep display_row), (png_ptr, row, display_row))
LUMARET_PNG(void, png_read_end, (png_structrp png_ptr, png_inforp info_ptr), (png_ptr, info_ptr))

#undef LUMARET_PNG
