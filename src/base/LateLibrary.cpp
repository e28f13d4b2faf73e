/*
 * Wraps dlopen and dlsym so that a failure throws LateLibraryError with dlerror()'s reason.
 */
#include "base/LateLibrary.h"

#include <dlfcn.h>

#include "base/Messages.h"

namespace lumaret {

void* openLateLibrary(const char* soname) {
  // RTLD_NOW makes an unresolved function fail here rather than at some later call.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) throw LateLibraryError(substitute(tr("library cannot be loaded: %s"), {dlerror()}));
  return library;
}

void* lateFunction(void* library, const char* name) {
  void* function = dlsym(library, name);
  if (!function) throw LateLibraryError(substitute(tr("function %s is missing: %s"), {name, dlerror()}));
  return function;
}

}  // namespace lumaret
