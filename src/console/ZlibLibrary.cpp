// zlib is loaded when it first compresses (a picture for the terminal, an
// indexed picture for a PDF), not when the program starts
// (base/LateLibrary.h). The zlib functions the program uses are defined here
// with the signatures of its header.

#include <zlib.h>

#include "base/LateLibrary.h"

LUMARET_LATE_LIBRARY(zlibLibrary, "libz.so.1")

LUMARET_LATE_FUNCTION(zlibLibrary, uLong, compressBound, (uLong sourceLen), (sourceLen))
LUMARET_LATE_FUNCTION(zlibLibrary, int, compress2, (Bytef* dest, uLongf* destLen, const Bytef* source, uLong sourceLen, int level), (dest, destLen, source, sourceLen, level))
