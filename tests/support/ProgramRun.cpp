/*
 * Runs the program as a child process in a temporary directory of its own and gathers what it
 * leaves behind into one result. runProgramAt lays out the input files, starts the child, polls it
 * until it ends or its time is up, then reads its output files. The text dumps are loaded at once,
 * but screenImage, screenColours and file go back to the disk when called, so they need the run's
 * directories to exist still. Those belong to whichever ProgramRun holds a non-empty
 * rootDirectory, and go with it.
 */
#include "support/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "console/ScreenDump.h"
#include "console/Surface.h"
#include "support/Palette.h"

namespace lumaret::testing {
namespace {

constexpr auto pollInterval = std::chrono::milliseconds(5);

// Missing parent directories are created first, so a name such as config/lumaret/lumaret.conf can
// be given as it is.
void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  // Checked after close, because buffered bytes may reach the disk only then and a full disk would
  // go unnoticed before.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path makeRunDirectory() {
  // mkdtemp writes the final name over the six X in place, so it needs a writable string, which
  // then holds the path.
  std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-run-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  return pattern;
}

// Starts the program with the arguments in `workDirectory`, standard input
// from /dev/null, output into the two files; returns the process id.
pid_t startProgram(const std::vector<std::string>& arguments,
                   const std::filesystem::path& workDirectory,
                   const std::filesystem::path& outPath, const std::filesystem::path& errPath) {
  // The pointers lead into the strings of `arguments`, which must stay unchanged until execv; the
  // closing null marks the end of the list.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed setup ends the child with 127, which the caller sees as an ordinary exit status.
    // The output files are opened before chdir, but execv comes after it, so a relative program
    // path is looked up from the work directory.
    if (in < 0 || out < 0 || err < 0 || chdir(workDirectory.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The settings file is the run's own (work/config/lumaret/lumaret.conf),
    // never the user's.
    setenv("XDG_CONFIG_HOME", (workDirectory / "config").c_str(), 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the stream buffers copied
    // from the parent, which would otherwise be written twice.
    _exit(127);
  }
  return pid;
}

}  // namespace

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The error_code form reports a failed removal without throwing, as an exception leaving a
  // destructor would end the test program.
  std::filesystem::remove_all(path_, ignored);
}

ProgramRun runProgramAt(const std::string& binary, const ProgramInput& input) {
  ProgramRun run;
  run.rootDirectory = makeRunDirectory();
  run.workDirectory = run.rootDirectory / "work";
  run.dataDirectory = run.workDirectory / "daten";
  run.screensDirectory = run.rootDirectory / "screens";
  std::filesystem::create_directories(run.dataDirectory);

  for (const auto& [name, bytes] : input.dataFiles) writeFileBytes(run.dataDirectory / name, bytes);
  for (const auto& [name, bytes] : input.workFiles) writeFileBytes(run.workDirectory / name, bytes);
  // Written after workFiles, so it replaces an entry of the same name there; an empty but present
  // pathFile gives an empty file.
  writeFileBytes(run.workDirectory / "pfad.txt",
                 input.pathFile.value_or("\"" + run.dataDirectory.string() + "\"\r\n"));
  const std::filesystem::path keysPath = run.rootDirectory / "keys.txt";
  writeFileBytes(keysPath, input.keys);
  const std::filesystem::path printerPath = run.rootDirectory / "printer.out";

  std::vector<std::string> arguments = {binary, "--display", "headless",
                                        "--keys", keysPath.string(),
                                        "--printer", printerPath.string()};
  if (input.screens) {
    arguments.insert(arguments.end(), {"--screens", run.screensDirectory.string()});
  }
  if (!input.clock.empty()) arguments.insert(arguments.end(), {"--clock", input.clock});
  arguments.insert(arguments.end(), input.args.begin(), input.args.end());

  const std::filesystem::path outPath = run.rootDirectory / "stdout.txt";
  const std::filesystem::path errPath = run.rootDirectory / "stderr.txt";
  const pid_t pid = startProgram(arguments, run.workDirectory, outPath, errPath);

  const auto deadline = std::chrono::steady_clock::now() + input.timeLimit;
  int status = 0;
  for (;;) {
    // With WNOHANG the call returns 0 while the child still runs. The child is asked about before
    // the clock, so one that has already ended is not counted as timed out.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() >= deadline) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      // Waits for the killed child so that it does not remain a zombie and `status` is filled. If
      // it ended by itself just before the kill, its real exit status is reported along with
      // timedOut.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(pollInterval);
  }
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);

  run.standardOutput = readFileBytes(outPath);
  run.standardError = readFileBytes(errPath);
  if (std::filesystem::exists(printerPath)) run.printer = readFileBytes(printerPath);
  // Stops at the first missing number: with dumps 1, 2 and 4 only two are loaded.
  for (int number = 1;; ++number) {
    const std::filesystem::path text = run.screensDirectory / screenDumpName(number, ".txt");
    if (!std::filesystem::exists(text)) break;
    run.screens.push_back(readFileBytes(text));
  }
  return run;
}

ProgramRun::ProgramRun(ProgramRun&& other) noexcept { *this = std::move(other); }

ProgramRun& ProgramRun::operator=(ProgramRun&& other) noexcept {
  if (this == &other) return *this;
  // Must come before rootDirectory is overwritten, or nothing would remove the directories held
  // until now.
  removeDirectories();
  exitStatus = other.exitStatus;
  signal = other.signal;
  timedOut = other.timedOut;
  standardOutput = std::move(other.standardOutput);
  standardError = std::move(other.standardError);
  screens = std::move(other.screens);
  printer = std::move(other.printer);
  // A moved-from path has no guaranteed value. Emptying it makes sure the other object's
  // destructor leaves the directories taken over here alone.
  rootDirectory = std::exchange(other.rootDirectory, {});
  workDirectory = std::move(other.workDirectory);
  dataDirectory = std::move(other.dataDirectory);
  screensDirectory = std::move(other.screensDirectory);
  return *this;
}

ProgramRun::~ProgramRun() { removeDirectories(); }

void ProgramRun::removeDirectories() noexcept {
  if (rootDirectory.empty()) return;
  const char* keep = std::getenv("LUMARET_KEEP_RUNS");
  if (!keep || std::string(keep) != "1") {
    std::error_code ignored;
    std::filesystem::remove_all(rootDirectory, ignored);
  }
  // An empty root means nothing is owned, so a second call does nothing, even when the directories
  // were kept.
  rootDirectory.clear();
}

PngImage ProgramRun::screenImage(std::size_t index) const {
  return readPng(screensDirectory / screenDumpName(static_cast<int>(index) + 1, ".png"));
}

std::vector<std::uint8_t> ProgramRun::screenColours(std::size_t index) const {
  const PngImage image = screenImage(index);
  std::vector<std::uint8_t> colours;
  colours.reserve(image.rgb.size() / 3);
  // Three bytes make one pixel and must match a palette entry exactly: 170, 85, 0 gives colour 6,
  // while 170, 85, 1 throws.
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    int found = -1;
    for (std::size_t c = 0; c < vgaPalette.size(); ++c) {
      if (vgaPalette[c].red == image.rgb[i] && vgaPalette[c].green == image.rgb[i + 1] &&
          vgaPalette[c].blue == image.rgb[i + 2]) {
        found = static_cast<int>(c);
        break;
      }
    }
    if (found < 0) throw std::runtime_error("a pixel of the dump is not a palette colour");
    colours.push_back(static_cast<std::uint8_t>(found));
  }
  return colours;
}

std::string ProgramRun::file(const std::filesystem::path& path) const {
  return readFileBytes(path.is_absolute() ? path : workDirectory / path);
}

std::string ProgramRun::describe() const {
  std::ostringstream text;
  text << "exit status " << exitStatus;
  if (signal != 0) text << ", signal " << signal;
  if (timedOut) text << ", killed after the time limit";
  text << ", " << screens.size() << " screen dumps";
  text << "\nstandard error:\n" << standardError;
  if (!screens.empty()) text << "\nlast screen:\n" << screens.back();
  return text.str();
}

}  // namespace lumaret::testing
