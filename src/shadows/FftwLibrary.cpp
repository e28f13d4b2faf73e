// FFTW is loaded when the first shadow picture is computed, not when the
// program starts (base/LateLibrary.h). Each FFTW function KnifeEdgeImage.cpp
// uses is defined here with the signature of its header. The web build links
// FFTW itself and leaves this file out.

#include <fftw3.h>

#include "base/LateLibrary.h"

LUMARET_LATE_LIBRARY(fftwLibrary, "libfftw3.so.3")

#define LUMARET_FFTW(result, name, parameters, arguments) \
  LUMARET_LATE_FUNCTION(fftwLibrary, result, name, parameters, arguments)

LUMARET_FFTW(void*, fftw_malloc, (size_t n), (n))
LUMARET_FFTW(void, fftw_free, (void* p), (p))
LUMARET_FFTW(fftw_plan, fftw_plan_many_dft, (int rank, const int* n, int howmany, fftw_complex* in, const int* inembed, int istride, int idist, fftw_complex* out, const int* onembed, int ostride, int odist, int sign, unsigned flags), (rank, n, howmany, in, inembed, istride, idist, out, onembed, ostride, odist, sign, flags))
LUMARET_FFTW(void, fftw_destroy_plan, (fftw_plan p), (p))
LUMARET_FFTW(void, fftw_execute, (const fftw_plan p), (p))

#undef LUMARET_FFTW
