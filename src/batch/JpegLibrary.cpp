// libjpeg is loaded when the first photo is read, not when the program starts
// (base/LateLibrary.h). Each libjpeg function PhotoFile.cpp uses is defined
// here with the signature of its header.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "base/LateLibrary.h"

LUMARET_LATE_LIBRARY(jpegLibrary, "libjpeg.so.62")

#define LUMARET_JPEG(result, name, parameters, arguments) \
  LUMARET_LATE_FUNCTION(jpegLibrary, result, name, parameters, arguments)

LUMARET_JPEG(struct jpeg_error_mgr*, jpeg_std_error, (struct jpeg_error_mgr* err), (err))
LUMARET_JPEG(void, jpeg_CreateDecompress, (j_decompress_ptr cinfo, int version, size_t structsize), (cinfo, version, structsize))
LUMARET_JPEG(void, jpeg_destroy_decompress, (j_decompress_ptr cinfo), (cinfo))
LUMARET_JPEG(void, jpeg_stdio_src, (j_decompress_ptr cinfo, FILE* infile), (cinfo, infile))
LUMARET_JPEG(int, jpeg_read_header, (j_decompress_ptr cinfo, boolean require_image), (cinfo, require_image))
LUMARET_JPEG(boolean, jpeg_start_decompress, (j_decompress_ptr cinfo), (cinfo))
LUMARET_JPEG(JDIMENSION, jpeg_read_scanlines, (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines), (cinfo, scanlines, max_lines))
LUMARET_JPEG(boolean, jpeg_finish_decompress, (j_decompress_ptr cinfo), (cinfo))

#undef LUMARET_JPEG
