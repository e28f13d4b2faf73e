#pragma once

// A scratch directory that is the working directory while a test runs, and a
// system seam whose calls can be made to fail one by one.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/ControlFlow.h"
#include "console/Clock.h"
#include "console/ConsoleSettings.h"
#include "console/DirectoryListing.h"
#include "console/DosPaths.h"
#include "console/FileChannels.h"
#include "console/Printer.h"
#include "console/SystemCalls.h"
#include "support/RaisedError.h"

namespace lumaret::testing {

// Makes a fresh directory under the system's temporary directory the working
// directory; the earlier one is restored and the directory removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lumaret-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = std::filesystem::canonical(pattern);
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void putFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The names in a directory, hidden ones included.
inline std::set<std::string> namesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The real system, except for the failures a test asks for: each field, when
// not 0, is the errno that call returns.
class InjectedSystemCalls : public PosixSystemCalls {
 public:
  int openError = 0;
  int writeError = 0;
  std::size_t writeBudget = std::numeric_limits<std::size_t>::max();  // bytes before writeError
  int syncError = 0;
  int renameError = 0;
  int changeDirectoryError = 0;
  int readDirectoryError = 0;
  std::optional<std::uint64_t> freeBytes;  // the free space every drive reports
  int opens = 0;

  int openFile(const std::string& path, int flags, unsigned mode, int& fd) override {
    ++opens;
    if (openError != 0) return openError;
    return PosixSystemCalls::openFile(path, flags, mode, fd);
  }
  int writeFile(int fd, const char* data, std::size_t size, std::size_t& written) override {
    if (writeError != 0 && writeBudget == 0) return writeError;
    const std::size_t allowed = writeError != 0 ? std::min(size, writeBudget) : size;
    const int error = PosixSystemCalls::writeFile(fd, data, allowed, written);
    if (error == 0 && writeError != 0) writeBudget -= written;
    return error;
  }
  int syncFile(int fd) override {
    return syncError != 0 ? syncError : PosixSystemCalls::syncFile(fd);
  }
  int renameFile(const std::string& from, const std::string& to) override {
    return renameError != 0 ? renameError : PosixSystemCalls::renameFile(from, to);
  }
  int changeDirectory(const std::string& path) override {
    return changeDirectoryError != 0 ? changeDirectoryError
                                     : PosixSystemCalls::changeDirectory(path);
  }
  int readDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) override {
    return readDirectoryError != 0 ? readDirectoryError
                                   : PosixSystemCalls::readDirectory(path, entries);
  }
  int freeSpace(const std::string& path, std::uint64_t& bytes) override {
    if (!freeBytes) return PosixSystemCalls::freeSpace(path, bytes);
    bytes = *freeBytes;
    return 0;
  }
};

// The parts a Console's file operations stand on, built from `settings` as the
// console builds them, on one seam (`system` null: the real one), so that each
// part is tested by itself.
struct FileParts {
  explicit FileParts(const ConsoleSettings& settings = {}, std::unique_ptr<SystemCalls> seam = nullptr)
      : system(seam ? std::move(seam) : std::make_unique<PosixSystemCalls>()),
        start(currentDirectoryOf(*system)),
        clock(*system, settings.clock.fixed),
        paths(*system, settings.drives.letters, start, settings.drives.unchanging),
        channels(*system, paths),
        printer(*system, settings.printer.target, start, settings.printer.memory, settings.printer.timeoutMs) {}
  ~FileParts() { closeAll(); }

  // The console's end of the run: every channel and the printer closed quietly.
  void closeAll() noexcept {
    channels.closeAll();
    printer.close();
  }
  DirectoryListing list(std::string_view pattern, EmptyListing empty = EmptyListing::error) {
    return listDirectory(*system, paths, pattern, empty);
  }

  static std::string currentDirectoryOf(SystemCalls& calls) {
    std::string current;
    (void)calls.currentDirectory(current);
    return current;
  }

  std::unique_ptr<SystemCalls> system;
  std::string start;
  Clock clock;
  DosPaths paths;
  FileChannels channels;
  Printer printer;
};

// The parts on an injected seam, the seam kept at hand.
struct InjectedFiles {
  explicit InjectedFiles(ConsoleSettings settings = {}) {
    auto injected = std::make_unique<InjectedSystemCalls>();
    system = injected.get();
    files = std::make_unique<FileParts>(settings, std::move(injected));
  }
  InjectedSystemCalls* system = nullptr;
  std::unique_ptr<FileParts> files;
};

}  // namespace lumaret::testing
