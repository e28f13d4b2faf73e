// Faults of the machine around the program: a disk that fills up during a
// save, a read-only directory, a printer that fails at its first or at a later
// byte, the data directory deleted while the program runs, and a pfad.txt that
// is empty, binary, too long or names a file. Each takes the error exit (or,
// at the first start, the fatal error report), the program goes on where it
// should, and no file is left written half.
//
// The real program runs headless. Where the test may mount file systems (root
// with CAP_SYS_ADMIN) a small tmpfs gives the real fault; the same faults are
// also injected through the system-call seam into the shell run in this
// process, so they are tested everywhere.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/Console.h"
#include "base/ControlFlow.h"
#include "console/KeyScript.h"
#include "console/SystemCalls.h"
#include "console/Device.h"
#include "shell/Shell.h"
#include "support/shell_support.h"
#include "support/ProgramRun.h"

namespace lumaret {
namespace {

using testing::isInfoScreen;
using testing::isMainMenu;
using testing::ProgramInput;
using testing::ProgramRun;
using testing::readFileBytes;
using testing::runProgram;

const std::string toMainMenu = "\n\n";
const std::string quit = "qj";

// A test as the program saves it: header, inner edge, 13 lines per zone. The
// remark is padded to `remarkSize`, so that the file's size is known.
std::string dataFile(int zones, std::size_t remarkSize = 0) {
  std::string remark = "Test mit " + std::to_string(zones) + " Zonen";
  remark.resize(std::max(remark.size(), remarkSize), '.');
  std::string file = "\"" + remark + "\",200,2000," + std::to_string(zones) +
                     ",1000,.6832000017166138,\"fest\"\r\n0\r\n";
  for (int k = 1; k <= zones; ++k) {
    const double outer = 100.0 * k / zones;
    const double mean = 100.0 * (k - 0.5) / zones;
    file += std::to_string(outer) + "\r\n" + std::to_string(mean) + "\r\n" +
            std::to_string(10 + 0.9 * mean * mean / 2000) + "\r\n";
    for (int j = 3; j < 13; ++j) file += "0\r\n";
  }
  return file;
}

const std::string smallTest = dataFile(2);
// Two pages of a tmpfs as read; saved with all results, more than two pages.
const std::string largeTest = dataFile(20, 3500);

std::set<std::string> namesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::size_t infoScreens(const std::vector<std::string>& screens) {
  return static_cast<std::size_t>(std::count_if(screens.begin(), screens.end(), isInfoScreen));
}

bool anyScreenHolds(const std::vector<std::string>& screens, const std::string& text) {
  return std::any_of(screens.begin(), screens.end(),
                     [&](const std::string& screen) { return screen.find(text) != std::string::npos; });
}

// ---- The shell in this process, on a system with injected faults ----------------

// The real system, with faults at chosen places: writes of a save's temporary
// file fail with ENOSPC after a number of bytes; a save cannot create its file
// (EROFS); the printer fails after a number of bytes.
class FaultySystem : public PosixSystemCalls {
 public:
  static constexpr std::int64_t never = -1;
  std::int64_t saveBytesBeforeFull = never;
  bool readOnly = false;
  std::string printerPath;
  std::int64_t printerBytesBeforeFailure = never;
  int printerError = EIO;

  int openFile(const std::string& path, int flags, unsigned mode, int& fd) override {
    const bool creates = (flags & O_CREAT) != 0;
    const bool isPrinter = path == printerPath;
    if (creates && !isPrinter && readOnly) return EROFS;
    const int error = PosixSystemCalls::openFile(path, flags, mode, fd);
    if (error == 0 && creates) (isPrinter ? printerFd_ : saveFd_) = fd;
    return error;
  }
  int writeFile(int fd, const char* data, std::size_t size, std::size_t& written) override {
    if (fd == saveFd_ && saveBytesBeforeFull != never) return limited(saveBytesBeforeFull, ENOSPC, fd, data, size, written);
    if (fd == printerFd_ && printerBytesBeforeFailure != never) {
      return limited(printerBytesBeforeFailure, printerError, fd, data, size, written);
    }
    return PosixSystemCalls::writeFile(fd, data, size, written);
  }
  int closeFile(int fd) override {
    if (fd == saveFd_) saveFd_ = -1;
    if (fd == printerFd_) printerFd_ = -1;
    return PosixSystemCalls::closeFile(fd);
  }

 private:
  // Writes while `room` lasts, then fails with `error`.
  int limited(std::int64_t& room, int error, int fd, const char* data, std::size_t size, std::size_t& written) {
    if (room == 0) return error;
    const std::size_t allowed = std::min<std::size_t>(size, static_cast<std::size_t>(room));
    const int result = PosixSystemCalls::writeFile(fd, data, allowed, written);
    if (result == 0) room -= static_cast<std::int64_t>(written);
    return result;
  }

  int saveFd_ = -1;
  int printerFd_ = -1;
};

// One run of the shell in this process: its own directories (work with
// pfad.txt, work/daten with the data files), the keys, screen dumps.
struct InProcessRun {
  int exitStatus = -1;  // 0 a quit, 1 the fatal error report, 3 the script used up
  std::vector<std::string> screens;
  std::string printer;
  std::filesystem::path dataDirectory;
  std::set<std::string> dataNames;
  std::map<std::string, std::string> dataFiles;
};

InProcessRun runInProcess(const std::string& keys, const std::map<std::string, std::string>& files,
                          std::unique_ptr<FaultySystem> system) {
  testing::OwnDirectory root;
  const std::filesystem::path work = std::filesystem::path(root.path()) / "work";
  const std::filesystem::path data = work / "daten";
  std::filesystem::create_directories(data);
  for (const auto& [name, bytes] : files) std::ofstream(data / name, std::ios::binary) << bytes;
  std::ofstream(work / "pfad.txt", std::ios::binary) << "\"" << data.string() << "\"\r\n";

  ConsoleSettings settings;
  settings.printer.target = (std::filesystem::path(root.path()) / "printer.out").string();
  settings.dumps.directory = std::filesystem::path(root.path()) / "screens";
  settings.clock.fixed = "2026-12-24 18:30:00";
  settings.script.keys = parseKeyScript(keys);
  std::filesystem::create_directories(settings.dumps.directory);
  system->printerPath = settings.printer.target;

  InProcessRun run;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(work);
  {
    Console console(makeHeadlessDevice(), settings, std::move(system));
    try {
      runShell(console);
    } catch (const ProgramEnd&) {
      run.exitStatus = 0;
    } catch (const KeyScriptExhausted&) {
      run.exitStatus = 3;
    } catch (const ConsoleError& error) {
      console.fatalErrorReport(error);
      run.exitStatus = 1;
    }
    console.finish();
  }
  std::filesystem::current_path(saved);

  for (int number = 1;; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.txt", number);
    const std::filesystem::path dump = settings.dumps.directory / name;
    if (!std::filesystem::exists(dump)) break;
    run.screens.push_back(readFileBytes(dump));
  }
  if (std::filesystem::exists(settings.printer.target)) run.printer = readFileBytes(settings.printer.target);
  run.dataDirectory = data;
  run.dataNames = namesIn(data);
  for (const std::string& name : run.dataNames) run.dataFiles[name] = readFileBytes(data / name);
  return run;
}

// ---- A small file system of our own ---------------------------------------------

// A tmpfs of `size` at a fresh directory, unmounted at the end.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::string size) : size_(std::move(size)) {
    std::filesystem::create_directories(directory_.path() + "/mnt");
    path_ = directory_.path() + "/mnt";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + size_).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  bool makeReadOnly() {
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, ("size=" + size_).c_str()) == 0;
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  testing::OwnDirectory directory_;
  std::string size_;
  std::string path_;
  bool mounted_ = false;
};

// ---- Saves ----------------------------------------------------------------------

// The large test is loaded and saved over the small one: the save fails part
// way (full disk) or at once (read-only); then the small test is saved under a
// new name, which must work where there is room.
const std::string failingSaveKeys = toMainMenu + "1gross\n" + "3alt\n" + " " + "1alt\n" + "3neu\n" + " " + quit;

TEST(ReliabilityFaults, aSaveThatFailsOnTheRealFileSystemKeepsTheEarlierFile) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "a read-only mount" : "a tmpfs that fills up during the save");
    // Four pages: the large test takes two, the small one one; one is left,
    // less than the large test needs.
    SmallFileSystem fileSystem("16k");
    if (!fileSystem.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root (the injected faults run instead)";
    fileSystem.put("GROSS.DAT", largeTest);
    fileSystem.put("ALT.DAT", smallTest);
    if (readOnly && !fileSystem.makeReadOnly()) GTEST_SKIP() << "cannot remount the tmpfs read-only";

    ProgramInput input;
    input.pathFile = "\"" + fileSystem.path() + "\"\r\n";
    input.keys = failingSaveKeys;
    const ProgramRun run = runProgram(input);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    EXPECT_EQ(readFileBytes(fileSystem.path() + "/ALT.DAT"), smallTest) << "the earlier file byte for byte";
    EXPECT_EQ(readFileBytes(fileSystem.path() + "/GROSS.DAT"), largeTest);
    EXPECT_GE(infoScreens(run.screens), readOnly ? 2u : 1u) << "the error exit";
    const std::set<std::string> expected =
        readOnly ? std::set<std::string>{"ALT.DAT", "GROSS.DAT"} : std::set<std::string>{"ALT.DAT", "GROSS.DAT", "neu.dat"};
    EXPECT_EQ(namesIn(fileSystem.path()), expected) << "no temporary file left, the next save done";
  }
}

TEST(ReliabilityFaults, aSaveThatFailsThroughTheSeamKeepsTheEarlierFile) {
  struct Case {
    const char* what;
    std::int64_t bytesBeforeFull;
    bool readOnly;
  };
  const Case cases[] = {
      {"full at the first byte", 0, false},
      {"full after one byte", 1, false},
      {"full inside the header", 40, false},
      {"full after 4 KB", 4096, false},
      {"a read-only directory", FaultySystem::never, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    auto system = std::make_unique<FaultySystem>();
    system->saveBytesBeforeFull = test.bytesBeforeFull;
    system->readOnly = test.readOnly;
    const std::string keys = toMainMenu + "1gross\n" + "3alt\n" + " " + "61" + quit;
    const InProcessRun run =
        runInProcess(keys, {{"GROSS.DAT", largeTest}, {"ALT.DAT", smallTest}}, std::move(system));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.dataNames, (std::set<std::string>{"ALT.DAT", "GROSS.DAT"})) << "no temporary file left";
    EXPECT_EQ(run.dataFiles.at("ALT.DAT"), smallTest) << "the earlier file byte for byte";
    EXPECT_EQ(infoScreens(run.screens), 1u) << "the error exit";
    // The loaded test is still in force: its report follows (the transverse
    // aberration of its last two zones).
    EXPECT_TRUE(anyScreenHolds(run.screens, "-1.642  -2.888")) << run.screens.back();
  }
}

// ---- The printer ----------------------------------------------------------------

// A test loaded, printed (the printer fails), the main menu reached after the
// error exit, then the screen report: the program goes on with the test.
const std::string failingPrintKeys = toMainMenu + "1alt\n" + "69" + " " + "61";

void expectPrintoutFailedAndProgramWentOn(const std::vector<std::string>& screens, int exitStatus) {
  EXPECT_EQ(exitStatus, 3) << "ended by the script running out";
  ASSERT_GE(screens.size(), 3u);
  EXPECT_EQ(infoScreens(screens), 1u) << "the error exit";
  const auto info = std::find_if(screens.begin(), screens.end(), isInfoScreen);
  ASSERT_NE(info, screens.end());
  ASSERT_NE(info + 1, screens.end());
  EXPECT_TRUE(isMainMenu(*(info + 1))) << *(info + 1);
  EXPECT_NE(screens.back().find("Test mit 2 Zonen"), std::string::npos) << "the report after the failure";
}

TEST(ReliabilityFaults, aPrinterThatFailsAtTheFirstByteTakesTheErrorExit) {
  ProgramInput input;
  input.dataFiles["ALT.DAT"] = smallTest;
  input.keys = failingPrintKeys;
  input.args = {"--printer", "/dev/full"};
  const ProgramRun run = runProgram(input);
  expectPrintoutFailedAndProgramWentOn(run.screens, run.exitStatus);
  EXPECT_EQ(run.standardError, "lumaret: ERROR: Papier zu Ende (Fehler 27) /dev/full\n");
}

TEST(ReliabilityFaults, aPrinterThatFailsAtALaterByteKeepsWhatItTook) {
  // The real fault: the printer file on a tmpfs with room for a few bytes.
  {
    SmallFileSystem fileSystem("4k");
    if (fileSystem.mounted()) {
      const std::string earlier(4096 - 100, 'x');
      fileSystem.put("drucker.txt", earlier);
      ProgramInput input;
      input.dataFiles["ALT.DAT"] = smallTest;
      input.keys = failingPrintKeys;
      input.args = {"--printer", fileSystem.path() + "/drucker.txt"};
      const ProgramRun run = runProgram(input);
      expectPrintoutFailedAndProgramWentOn(run.screens, run.exitStatus);
      const std::string printed = readFileBytes(fileSystem.path() + "/drucker.txt");
      EXPECT_EQ(printed.size(), 4096u) << "the bytes that fitted";
      EXPECT_EQ(printed.substr(0, earlier.size()), earlier) << "the earlier printouts kept";
    }
  }
  // The same through the seam, at several bytes, as an I/O fault and as a
  // full device.
  for (const std::int64_t bytes : {0, 1, 79, 80, 81, 500}) {
    for (const int error : {EIO, ENOSPC}) {
      SCOPED_TRACE("after " + std::to_string(bytes) + " bytes, errno " + std::to_string(error));
      auto system = std::make_unique<FaultySystem>();
      system->printerBytesBeforeFailure = bytes;
      system->printerError = error;
      const InProcessRun run = runInProcess(failingPrintKeys, {{"ALT.DAT", smallTest}}, std::move(system));
      expectPrintoutFailedAndProgramWentOn(run.screens, run.exitStatus);
      EXPECT_EQ(run.printer.size(), static_cast<std::size_t>(bytes)) << "exactly the bytes it took";
    }
  }
}

// ---- The data directory deleted -------------------------------------------------

TEST(ReliabilityFaults, theDataDirectoryDeletedWhileTheProgramRuns) {
  ProgramInput input;
  input.dataFiles["ALT.DAT"] = smallTest;
  // The printout's command deletes the data directory (the printer command
  // runs in the start directory, the data directory lies below it).
  input.args = {"--printer", "|cat >/dev/null; rm -rf daten"};
  // Load, print (the directory goes), back to the main menu; then list, save,
  // load and change to the vanished directory; the report of the test in
  // memory last.
  input.keys = toMainMenu + "1alt\n" + "698" + "4 " + "3 " + "1 " + "5daten\n " + "6" + "1";
  const ProgramRun run = runProgram(input);
  EXPECT_EQ(run.exitStatus, 3) << run.describe();
  EXPECT_FALSE(std::filesystem::exists(run.dataDirectory)) << "the printer command ran";
  EXPECT_EQ(infoScreens(run.screens), 4u) << "list, save, load and change of directory each take the error exit";
  EXPECT_NE(run.screens.back().find("Test mit 2 Zonen"), std::string::npos) << "the test in memory is still shown";
  EXPECT_TRUE(testing::onlyErrorExitReports(run.standardError)) << run.standardError;
  EXPECT_FALSE(std::filesystem::exists(run.dataDirectory)) << "no save recreated it";
}

// ---- Named pipes ----------------------------------------------------------------

// A named pipe where a data file or pfad.txt should be would block the open
// until something writes to it: it is refused, the program does not wait.
TEST(ReliabilityFaults, aNamedPipeIsRefusedInsteadOfWaitedFor) {
  testing::OwnDirectory data;
  data.put("ALT.DAT", smallTest);
  ASSERT_EQ(::mkfifo((data.path() + "/ROHR.DAT").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((data.path() + "/pfad.txt").c_str(), 0600), 0);
  ProgramInput input;
  input.pathFile = "\"" + data.path() + "\"\r\n";
  input.timeLimit = std::chrono::seconds(20);
  // The load of the pipe, then a no-data restart, which opens the pfad.txt
  // of the data directory: both take the error exit; the program goes on.
  input.keys = toMainMenu + "1rohr\n" + " " + "61x" + " " + "1alt\n" + quit;
  const ProgramRun run = runProgram(input);
  ASSERT_FALSE(run.timedOut) << "the program waited for the pipe";
  EXPECT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_EQ(infoScreens(run.screens), 2u);
  EXPECT_TRUE(isMainMenu(run.screens.back())) << run.screens.back();
}

// ---- pfad.txt -------------------------------------------------------------------

struct PathFileCase {
  const char* what;
  std::string bytes;  // "DATA" stands for the data directory's path
  bool readsPath;     // a path is read from it, and the directory prompt follows
  const char* message;
};

std::string withDataDirectory(std::string bytes, const std::string& data) {
  const std::size_t at = bytes.find("DATA");
  if (at != std::string::npos) bytes.replace(at, 4, data);
  return bytes;
}

const std::vector<PathFileCase> brokenPathFiles = {
    {"empty", "", false, "Eingabe nach Dateiende"},
    {"only line ends", "\r\n\r\n", false, "Eingabe nach Dateiende"},
    {"binary", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\xff\xfe\x80", 12) + "\r\n", true,
     "Pfad nicht gefunden"},
    {"a zero byte in the path", std::string("\"DATA\0x\"\r\n", 10), true, "Pfad nicht gefunden"},
    {"naming a file", "\"DATA/ALT.DAT\"\r\n", true, "Pfad-/Datei-Zugriffsfehler"},
    {"one line of 100 KB", std::string(100 * 1024, 'a') + "\r\n", false, nullptr},
};

TEST(ReliabilityFaults, aBrokenPfadTxtAtTheFirstStartGivesTheFatalErrorReport) {
  for (const PathFileCase& test : brokenPathFiles) {
    SCOPED_TRACE(test.what);
    ProgramInput input;
    input.dataFiles["ALT.DAT"] = smallTest;
    // The harness puts the data directory at work/daten.
    input.pathFile = withDataDirectory(test.bytes, "daten");
    input.keys = toMainMenu + "3x\n" + quit;
    const ProgramRun run = runProgram(input);
    EXPECT_EQ(run.exitStatus, 1) << run.describe();
    EXPECT_EQ(run.signal, 0);
    ASSERT_FALSE(run.screens.empty());
    if (test.message) {
      EXPECT_NE(run.standardError.find(test.message), std::string::npos) << run.describe();
      EXPECT_NE(run.screens.back().find(test.message), std::string::npos) << run.screens.back();
    }
    EXPECT_EQ(namesIn(run.dataDirectory), std::set<std::string>{"ALT.DAT"}) << "nothing written";
  }
}

TEST(ReliabilityFaults, aBrokenPfadTxtAtALaterRestartTakesTheErrorExit) {
  for (const PathFileCase& test : brokenPathFiles) {
    SCOPED_TRACE(test.what);
    ProgramInput input;
    input.dataFiles["ALT.DAT"] = smallTest;
    // Since the start the working directory is the data directory: its
    // pfad.txt is the one the restart reads.
    input.dataFiles["pfad.txt"] = withDataDirectory(test.bytes, ".");
    // The no-data guard of the report leads to the restart. A pfad.txt that
    // cannot be read leaves the data directory in force; a path that is read
    // replaces it (Enter at the prompt keeps it), so after the error exit the
    // user changes back to "." (still the data directory). Then the list.
    input.keys = toMainMenu + "61x" + (test.readsPath ? "\n 5.\n" : " ") + "4x" + quit;
    const ProgramRun run = runProgram(input);
    EXPECT_EQ(run.exitStatus, 0) << run.describe();
    EXPECT_EQ(infoScreens(run.screens), 1u) << "the error exit";
    EXPECT_TRUE(anyScreenHolds(run.screens, "ALT     .DAT")) << "the file list after it";
    EXPECT_TRUE(testing::onlyErrorExitReports(run.standardError)) << run.standardError;
  }
}

}  // namespace
}  // namespace lumaret
