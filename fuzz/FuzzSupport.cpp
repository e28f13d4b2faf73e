/*
 * Gives the fuzz targets a confined place to run and the checks they end on. The first call that
 * needs the scratch directory creates it, and every later call in the process gets the same path.
 * A headless console is built on system calls that compare each path to be written, renamed or
 * removed with that directory. A failed check goes through fail, which ends the process, so
 * callers need no error path of their own.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

#include "console/Device.h"

namespace lumaret::fuzzing {

namespace {

std::filesystem::path makeScratchDirectory() {
  // TMPDIR when it is set (scripts/test points it into the build directory,
  // since libFuzzer may end without running atexit); else shared memory where
  // there is some, as the targets write files at every run.
  std::error_code error;
  // An empty TMPDIR counts as unset.
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path base =
      tmpdir && *tmpdir ? std::filesystem::path(tmpdir)
      : std::filesystem::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
          ? std::filesystem::path("/dev/shm")
          : std::filesystem::temp_directory_path();
  // mkdtemp overwrites the six X in place with the characters it chose, so the pattern has to be a
  // writable string and afterwards holds the finished path.
  std::string pattern = (base / "lumaret-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fail("cannot create the scratch directory");
  return pattern;
}

void removeScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchDirectory(), ignored);
}

// The real system, except that nothing outside the scratch directory is
// created, replaced, renamed or removed, and no command is started.
class ConfinedSystemCalls : public PosixSystemCalls {
 public:
  // Reading stays open for paths anywhere; one of the four flags is enough to demand a path
  // inside. A refusal is returned as an error number, and fd is left untouched.
  int openFile(const std::string& path, int flags, unsigned mode, int& fd) override {
    const bool writes = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
    if (writes && !inside(path)) return EACCES;
    return PosixSystemCalls::openFile(path, flags, mode, fd);
  }
  // Both ends must lie inside: a move out would create a file elsewhere, a move in would take one
  // away.
  int renameFile(const std::string& from, const std::string& to) override {
    if (!inside(from) || !inside(to)) return EACCES;
    return PosixSystemCalls::renameFile(from, to);
  }
  int removeFile(const std::string& path) override {
    if (!inside(path)) return EACCES;
    return PosixSystemCalls::removeFile(path);
  }
  int startShell(const std::string&, const std::string&, int, int&, int&) override { return EACCES; }

 private:
  // Normalising first resolves "..", so scratch/../x is compared as a sibling of scratch and
  // refused. The slash added to the root keeps out names that merely begin alike, such as
  // scratch2/x, and also the directory itself.
  static bool inside(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error) return false;
    const std::string text = absolute.string();
    const std::string root = scratchDirectory().string() + "/";
    return text.compare(0, root.size(), root) == 0;
  }
};

}  // namespace

const std::filesystem::path& scratchDirectory() {
  static const std::filesystem::path directory = [] {
    // Canonical, so that the confinement compares like with like.
    std::filesystem::path made = std::filesystem::canonical(makeScratchDirectory());
    std::atexit(removeScratchDirectory);
    return made;
  }();
  return directory;
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream buffers, so a write error may show only at the flush; a failed open is caught here
  // too, as the stream then stays in its failed state.
  if (!file.flush()) fail("cannot write a scratch file");
}

std::unique_ptr<Console> headlessConsole(std::deque<Key> keys,
                                         const std::filesystem::path& printer) {
  writeFile(printer, "");
  ConsoleSettings settings;
  settings.printer.target = printer.string();
  // A fixed clock keeps the time of day out of the result, so an input can be replayed.
  settings.clock.fixed = "2026-12-24 18:30:00";
  settings.script.keys = std::move(keys);
  auto console = std::make_unique<Console>(makeHeadlessDevice(), std::move(settings),
                                          std::make_unique<ConfinedSystemCalls>());
  console->setScreenMode();
  return console;
}

// abort raises SIGABRT, which libFuzzer reports as a crash, keeping the input; exit handlers do
// not run.
void fail(const char* what) {
  std::fprintf(stderr, "lumaret fuzz target: %s\n", what);
  std::abort();
}

bool allFinite(const TestRecord& record, const Evaluation& evaluation, int lastIndex) {
  const ZoneArray TestRecord::*inputs[] = {
      &TestRecord::zoneEdge,
      &TestRecord::zoneMeanRadius,
      &TestRecord::meanReading,
  };
  const ZoneArray Evaluation::*results[] = {
      &Evaluation::idealReading,      &Evaluation::readingDeviation,
      &Evaluation::longitudinalAberration, &Evaluation::readingMinusC1,
      &Evaluation::deviationTransverse, &Evaluation::diffractionTolerance,
      &Evaluation::transverseAberration, &Evaluation::transverseAberrationPerRo,
      &Evaluation::slopeAngle,        &Evaluation::referenceParabola,
      &Evaluation::wavefront,         &Evaluation::wavefrontError,
      &Evaluation::toleranceUpper,    &Evaluation::toleranceLower,
  };
  // With -5 last becomes -1, so the loop is skipped and just the scalars count; anything above
  // maxZones stops at maxZones, which keeps a zone count from a refused file within the arrays.
  const int last = lastIndex < 0 ? -1 : (lastIndex > maxZones ? maxZones : lastIndex);
  for (int k = 0; k <= last; ++k) {
    const auto at = static_cast<std::size_t>(k);
    for (const auto array : inputs) {
      if (!std::isfinite((record.*array)[at])) return false;
    }
    for (const auto array : results) {
      if (!std::isfinite((evaluation.*array)[at])) return false;
    }
  }
  const double scalars[] = {record.aperture,      record.focalLength,  record.radiusOfCurvature,
                            record.c1.value,      evaluation.c1,       evaluation.airyRadius,
                            evaluation.parabolaA, evaluation.parabolaB, evaluation.wavefrontFigure};
  for (double value : scalars) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

}  // namespace lumaret::fuzzing
