#pragma once

#include <string>

#include "console/SystemCalls.h"

namespace lumaret {

// The temporary files every save writes beside its target before renaming it
// over the target: ".lumaret-PID-N.tmp", hidden, so never listed, ending in
// ".tmp", so never loaded, of a length that does not depend on the target,
// and locked (flock) by the save while it runs.

// Whether `name` (a last path part) is such a temporary file.
bool isSaveTemporaryName(const std::string& name);

// Creates a new temporary file in `directory` with permission bits `mode`
// (before the umask) and locks it; `path` and `fd` get it. 0 or the errno of
// the creation.
int createSaveTemporary(SystemCalls& system, const std::string& directory, unsigned mode, std::string& path,
                        int& fd);

// Removes the temporary files in `directory` that saves of killed runs left
// behind: those whose lock nobody holds and whose run (the id in the name)
// is no longer alive, so that a save between its creation and its lock keeps
// its file.
void removeStaleSaveTemporaries(SystemCalls& system, const std::string& directory) noexcept;

}  // namespace lumaret
