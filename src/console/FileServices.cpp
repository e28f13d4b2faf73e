/*
 * Builds the path rules, file channels, printer and clock on one system-call object, closes
 * channels and printer on destruction, and tests whether a name resolves.
 */
#include "console/FileServices.h"

namespace lumaret {

std::string FileServices::currentDirectoryOf(SystemCalls& system) {
  std::string current;
  (void)system.currentDirectory(current);
  return current;
}

// system_ is declared first, so it exists before the members built on it and is destroyed after
// them.
FileServices::FileServices(const ConsoleSettings& settings, std::unique_ptr<SystemCalls> system)
    : system_(system ? std::move(system) : std::make_unique<PosixSystemCalls>()),
      startDirectory_(currentDirectoryOf(*system_)),
      clock_(*system_, settings.fixedClock),
      paths_(*system_, settings.drives, startDirectory_, settings.directoriesUnchanging),
      channels_(*system_, paths_),
      printer_(*system_, settings.printerTarget, startDirectory_, settings.printerMemory,
               settings.printerTimeoutMs) {}

FileServices::~FileServices() { closeAll(); }

void FileServices::closeAll() noexcept {
  channels_.closeAll();
  printer_.close();
}

bool FileServices::fileExists(std::string_view name) const {
  // The explicit length 3 keeps the zero byte in the set; measured as a C string, the view would
  // be empty and match nothing.
  if (name.empty() || name.find_first_of(std::string_view("\0*?", 3)) != std::string_view::npos) return false;
  const DosPaths::Parts parts = paths_.split(name);
  if (parts.unmappedDrive) return false;
  const DosPaths::Resolution found = paths_.resolve(parts);
  return found.state == DosPaths::Resolution::State::found;
}

}  // namespace lumaret
