#pragma once

// What the fuzz targets share: a scratch directory of their own for the whole
// fuzzing run, files written into it, and a headless console fed with keys.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "console/Console.h"
#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret::fuzzing {

// A fresh directory under $TMPDIR (else /dev/shm or the system's temporary
// directory), created on the first call and removed when the process ends
// through exit.
const std::filesystem::path& scratchDirectory();

// Replaces the file at `path` by `bytes`; aborts when it cannot.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// A headless console with the given keys, its printer writing to `printer`
// (truncated first) and no screen dumps. Its file system writes only inside
// the scratch directory: a typed path cannot reach the machine's own files.
std::unique_ptr<Console> headlessConsole(std::deque<Key> keys,
                                         const std::filesystem::path& printer);

// True when every number the test and its evaluation hold is finite: the
// scalars and the per-zone arrays at the indices 0 … lastIndex (clamped to
// the arrays).
bool allFinite(const TestRecord& record, const Evaluation& evaluation, int lastIndex);

// Stops the fuzzer with a message: a broken promise of the code under test.
[[noreturn]] void fail(const char* what);

// The current directory is put back when this goes: the shell changes it.
class KeepCurrentDirectory {
 public:
  KeepCurrentDirectory() : saved_(std::filesystem::current_path()) {}
  ~KeepCurrentDirectory() { std::filesystem::current_path(saved_); }
  KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
  KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace lumaret::fuzzing
