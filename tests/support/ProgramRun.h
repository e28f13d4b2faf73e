#pragma once

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/PngImage.h"

namespace lumaret::testing {

// What one run of the real program is given. Every run has a fresh working
// directory, a data directory "daten" inside it and, unless `pathFile` says
// otherwise, a pfad.txt there that names the data directory.
struct ProgramInput {
  std::string keys{};                             // the key script, UTF-8
  std::map<std::string, std::string> dataFiles{}; // name → bytes, in the data directory
  std::map<std::string, std::string> workFiles{}; // name → bytes, in the working directory;
                                                  // config/lumaret/lumaret.conf is the settings file
  std::optional<std::string> pathFile{};          // bytes of pfad.txt; nothing: names "daten"
  std::vector<std::string> args{};                // further command-line arguments
  std::string clock = "2026-12-24 18:30:00";      // --clock; empty: the real clock
  bool screens = true;                            // --screens into the run's directory
  std::chrono::seconds timeLimit{60};             // killed after this, reported as timedOut
};

// What came out of one run. The run's directories are removed when the result
// is destroyed (set LUMARET_KEEP_RUNS=1 to keep them for a look).
class ProgramRun {
 public:
  ProgramRun() = default;
  ProgramRun(ProgramRun&& other) noexcept;
  ProgramRun& operator=(ProgramRun&& other) noexcept;
  ~ProgramRun();

  int exitStatus = -1;  // the program's exit status; -1 when it died by a signal
  int signal = 0;       // the signal that ended it, 0 if none
  bool timedOut = false;
  std::string standardOutput;
  std::string standardError;
  std::vector<std::string> screens;  // the text of 0001.txt, 0002.txt … in order
  std::string printer;               // the bytes the printer received
  std::filesystem::path rootDirectory;
  std::filesystem::path workDirectory;
  std::filesystem::path dataDirectory;
  std::filesystem::path screensDirectory;

  // The picture of screen dump `index` (0 for 0001.png), 640 × 480 RGB.
  PngImage screenImage(std::size_t index) const;
  // The same as colour numbers 0–15, row-major; throws if a pixel is not a
  // palette colour.
  std::vector<std::uint8_t> screenColours(std::size_t index) const;
  // The bytes of a file, relative to the working directory (or absolute).
  std::string file(const std::filesystem::path& path) const;
  // A one-paragraph account for failure messages: status, signal, stderr.
  std::string describe() const;

 private:
  void removeDirectories() noexcept;
};

// Runs the program at `binary` headless with `input` and waits for it to end.
ProgramRun runProgramAt(const std::string& binary, const ProgramInput& input);

#ifdef LUMARET_BINARY
// Runs the program of this build (test targets know its path).
inline ProgramRun runProgram(const ProgramInput& input) {
  return runProgramAt(LUMARET_BINARY, input);
}
#endif

// The language the programs a test starts speak in their messages: LANG set to
// `lang`, the variables that would override it removed; all put back when the
// object goes.
class MessagesLocale {
 public:
  explicit MessagesLocale(const char* lang) {
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("LANG", lang, 1);
  }
  ~MessagesLocale() {
    for (std::size_t i = 0; i < std::size(names); ++i) {
      if (saved_[i]) {
        ::setenv(names[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
  }
  MessagesLocale(const MessagesLocale&) = delete;
  MessagesLocale& operator=(const MessagesLocale&) = delete;

 private:
  static constexpr const char* names[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"};
  std::vector<std::optional<std::string>> saved_;
};

// The bytes of a file; throws std::runtime_error when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

// A fresh empty directory under the system's temporary directory, named from
// `prefix`, removed with everything in it when the object goes.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& prefix = "lumaret-test");
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace lumaret::testing
