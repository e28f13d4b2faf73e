#pragma once

#include <stdexcept>

// A C library the program loads on its first use rather than at its start:
// the commands and screens that never need it start without mapping and
// relocating it. Each function the program calls is defined, with the
// signature of the library's header, by LUMARET_LATE_FUNCTION in one file per
// library; it finds the library's own function on its first call and forwards
// to it. A function newly used is added there (the link fails without it).

namespace lumaret {

// A library or one of its functions that cannot be found; the message (UTF-8)
// names it and says why.
class LateLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library of `soname`, opened on the first call and kept open for the
// rest of the run. Throws LateLibraryError when it cannot be loaded.
void* openLateLibrary(const char* soname);

// The function `name` of an open library. Throws LateLibraryError when the
// library has no such function.
void* lateFunction(void* library, const char* name);

}  // namespace lumaret

// Defines `function()`, the handle of the library of `soname`, opened on its
// first call (one per library, in the file of its forwarding functions).
#define LUMARET_LATE_LIBRARY(function, soname)                               \
  namespace {                                                                \
  void* function() {                                                         \
    static void* const library = ::lumaret::openLateLibrary(soname);         \
    return library;                                                          \
  }                                                                          \
  }

// Defines the C function `name` to forward to the library's own; `library` is
// the library's handle function (LUMARET_LATE_LIBRARY).
#define LUMARET_LATE_FUNCTION(library, result, name, parameters, arguments)                   \
  extern "C" result name parameters {                                                         \
    static const auto function = reinterpret_cast<decltype(&name)>(                           \
        ::lumaret::lateFunction(library(), #name));                                           \
    return function arguments;                                                                \
  }

// The same for a function that never returns (it jumps or exits).
#define LUMARET_LATE_NORETURN_FUNCTION(library, name, parameters, arguments)                  \
  extern "C" void name parameters {                                                           \
    static const auto function = reinterpret_cast<decltype(&name)>(                           \
        ::lumaret::lateFunction(library(), #name));                                           \
    function arguments;                                                                       \
    __builtin_unreachable();                                                                  \
  }
