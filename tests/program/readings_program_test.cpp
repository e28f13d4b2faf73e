// The data entry, the load and the save run in the real program, headless:
// tests entered through the dialog are checked in the file the program saves.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "support/ProgramRun.h"
#include "support/readings_support.h"

namespace lumaret {
namespace {

using testing::fileLines;
using testing::itemValue;
using testing::ProgramInput;
using testing::ProgramRun;
using testing::runProgram;

// Title screen, the data directory kept.
const std::string toMainMenu = "\n\n";
// In the main menu q asks whether to quit and j confirms. A script has to end this way to give
// exit status 0, since one that runs out of keys ends with 3.
const std::string quit = "qj";
// A contact line of the info screen, which the error exit shows after "ERROR".
const std::string infoScreenLine = "Anleitung: README.md";

// An empty answer becomes a bare Enter, so a refused blank line can be scripted like any other
// entry.
std::string joined(const std::vector<std::string>& answers) {
  std::string keys;
  for (const std::string& answer : answers) keys += answer + "\n";
  return keys;
}

// Searches every dump and not just the last, because an error page is left by the next key and
// would otherwise go unnoticed. A false result therefore means that no dump of the whole run
// showed the text.
bool anyScreenHolds(const ProgramRun& run, const std::string& text) {
  for (const std::string& screen : run.screens) {
    if (screen.find(text) != std::string::npos) return true;
  }
  return false;
}

// The inputs of a data file: the header and inner edge, and of every zone its
// edge, mean radius and mean reading.
std::vector<std::string> inputLines(const std::string& bytes) {
  // The ten lines after a zone's first three hold results, which a fresh evaluation rewrites, so
  // they are left out of comparisons. A two-zone file of 28 lines yields 8: indexes 0, 1, 2 to 4
  // and 15 to 17.
  std::vector<std::string> inputs;
  const std::vector<std::string> lines = fileLines(bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The test for i < 2 must come first: i is unsigned, so i - 2 would wrap around for the two
    // leading lines.
    if (i < 2 || (i - 2) % 13 < 3) inputs.push_back(lines[i]);
  }
  return inputs;
}

// A valid two-zone test, as a file.
const std::string twoZoneFile = [] {
  // The radius of curvature 2400 is twice the focal length 1200, and each mean radius lies midway
  // between its zone's edges: 25 for 0 to 50, 75 for 50 to 100.
  std::string file = "\"Vorrat\",200,2400,2,1200,3.4,\"fest\"\r\n0\r\n";
  const char* zones[2][3] = {{"50", "25", ".3"}, {"100", "75", "2.4"}};
  for (const auto& zone : zones) {
    for (const char* item : zone) file += std::string(item) + "\r\n";
    // Zeros stand in the ten result places, so a file saved after an evaluation differs from this
    // one even when its inputs are the same.
    for (int j = 3; j < 13; ++j) file += "0\r\n";
  }
  return file;
}();

// The expected values are those of the saved file, not those typed: readings are converted to mm,
// averaged over all sets and doubled for a moving source.
struct EnteredTest {
  const char* what;
  std::vector<std::string> answers;  // the whole dialog
  std::string headerStart;           // remark, D, R, n, f of the first line
  std::string lightSource;
  double innerEdge;
  std::vector<std::array<double, 3>> zones;  // edge, mean radius, mean reading
};

// Appends the readings in the order the dialog asks for them: the zone runs fastest, then the
// measurement, then the diameter. std::to_string writes six decimals, enough for the 0.001 steps
// used here.
std::vector<std::string> withReadings(std::vector<std::string> answers, int diameters, int measurements,
                                      int zones, double (*reading)(int, int, int)) {
  for (int d = 1; d <= diameters; ++d) {
    for (int m = 1; m <= measurements; ++m) {
      for (int z = 1; z <= zones; ++z) answers.push_back(std::to_string(reading(d, m, z)));
    }
  }
  return answers;
}

// Answers follow the dialog: remark, moving source, aperture, focal length, number of zones, inner
// edge, the outer edge of each zone, unit (1 mm, 2 mm/100, 3 inch), diameters, measurements,
// readings. A missing or extra answer shifts all that follow it.
std::vector<EnteredTest> enteredTests() {
  std::vector<EnteredTest> tests;
  // The plain case that the next one varies. Mean radii are the midpoints of the edges, such as
  // (30 + 55) / 2 = 42.5, and the readings pass unchanged because the source is fixed.
  tests.push_back({"mm, fixed source, one diameter, one measurement",
                   {"Erster Test", "n", "150", "1200", "3", "0", "30", "55", "75", "1", "1", "1", "0.1", "0.5", "1.25"},
                   "\"Erster Test\",150,2400,3,1200,",
                   "fest",
                   0,
                   {{30, 15, 0.1}, {55, 42.5, 0.5}, {75, 65, 1.25}}});
  // Refused answers stand directly before the accepted one: 2.5 before 3 zones, a second 30 before
  // the edge 55, 4 before unit 1. The readings are those of the first test, so the doubling shows
  // alone: 0.1 becomes 0.2.
  tests.push_back({"the same with every refusal that asks again, and a moving source",
                   {"Erster Test", "ja", "", "J", "-1", "150", "150", "1200", "2.5", "3", "150", "0", "30", "30",
                    "55", "75", "4", "1", "3", "1", "6", "1", "0.1", "0.5", "1.25"},
                   "\"Erster Test\",150,2400,3,1200,",
                   "bewegt",
                   0,
                   {{30, 15, 0.2}, {55, 42.5, 1.0}, {75, 65, 2.5}}});
  // Reading 100 z + 10 d + m in mm/100: the mean is 100 z + 18, doubled.
  tests.push_back({"mm/100, moving source, two diameters, five measurements",
                   withReadings({"\"Zwei, Durchmesser\"", "j", "250", "1250", "2", "20", "80", "125", "2", "2", "5"}, 2,
                                5, 2, [](int d, int m, int z) { return 100.0 * z + 10 * d + m; }),
                   "\"Zwei, Durchmesser\",250,2500,2,1250,",
                   "bewegt",
                   20,
                   {{80, 50, 2.36}, {125, 102.5, 4.36}}});
  // Reading 0.01 z + 0.001 m inch: the mean is 0.01 z + 0.0015 inch.
  std::vector<std::string> geometry{"Zoll", "n", "300", "1500", "13", "13", "20"};
  std::vector<std::array<double, 3>> zones;
  for (int k = 1; k <= 13; ++k) {
    // Edges run from 30 to 150, half the aperture of 300. The number 13 is typed twice above
    // because that count has to be confirmed. Zone 1 has mean radius (20 + 30) / 2 = 25 and mean
    // reading 0.0115 inch, which is 0.2921 mm.
    geometry.push_back(std::to_string(20 + 10 * k));
    zones.push_back({20.0 + 10 * k, 15.0 + 10 * k, (0.01 * k + 0.0015) * 25.4});
  }
  // Unit, diameters and measurements can only be added now, since the dialog asks for them after
  // the last edge.
  for (const char* answer : {"3", "1", "2"}) geometry.push_back(answer);
  tests.push_back({"inch, fixed source, 13 zones confirmed, two measurements",
                   withReadings(geometry, 1, 2, 13, [](int, int m, int z) { return 0.01 * z + 0.001 * m; }),
                   "\"Zoll\",300,3000,13,1500,", "fest", 20, zones});
  return tests;
}

TEST(TestDataProgram, savesTheTestsEnteredThroughTheDialog) {
  for (const EnteredTest& test : enteredTests()) {
    SCOPED_TRACE(test.what);
    ProgramInput input;
    input.dataFiles["LEER.DAT"] = "";
    input.keys = toMainMenu + "2" + joined(test.answers) + "3Test\n" + quit;
    const ProgramRun run = runProgram(input);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    EXPECT_FALSE(anyScreenHolds(run, infoScreenLine));

    const std::vector<std::string> lines = fileLines(run.file(run.dataDirectory / "Test.dat"));
    // Must hold before the indexing below: 3 zones give 41 lines, 13 zones give 171.
    ASSERT_EQ(lines.size(), 2 + 13 * test.zones.size());
    EXPECT_EQ(lines[0].rfind(test.headerStart, 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(",\"" + test.lightSource + "\"")) << lines[0];
    EXPECT_EQ(itemValue(lines[1]), test.innerEdge);
    for (std::size_t zone = 0; zone < test.zones.size(); ++zone) {
      for (int j = 0; j < 3; ++j) {
        // The tight tolerance demands that the file keep the values almost to full double
        // precision; it only leaves room for rounding in the averaging and unit conversion.
        EXPECT_NEAR(itemValue(lines[2 + 13 * zone + j]), test.zones[zone][j], 1e-12) << zone << " " << j;
      }
    }
  }
}

TEST(TestDataProgram, everyCancelLeavesNoDataToSave) {
  // In turn: 0 as aperture, as focal length and as zone count, then 13 zones not confirmed because
  // 14 follows, then 0 as the second zone's edge. The 0 before the 30 is a valid inner edge and
  // cancels nothing.
  const std::vector<std::string> cancels[] = {
      {"0"}, {"150", "0"}, {"150", "1200", "0"}, {"150", "1200", "13", "14"}, {"150", "1200", "2", "0", "30", "0"},
  };
  for (const std::vector<std::string>& cancel : cancels) {
    ProgramInput input;
    input.dataFiles["LEER.DAT"] = "";
    // The save meets the no-data guard: its key, then the restart point.
    input.keys = toMainMenu + "2" + joined({"Abbruch", "n"}) + joined(cancel) + "3 \n" + quit;
    const ProgramRun run = runProgram(input);
    SCOPED_TRACE(input.keys);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    EXPECT_TRUE(anyScreenHolds(run, "Keine sinnvollen Daten - bitte Daten eingeben!"));
    // The one entry is LEER.DAT, put there by the test, so the refused save has created no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.dataDirectory),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// The line of the screen report that names the file.
std::string reportFileLine(const ProgramRun& run, std::size_t nth) {
  // Counts from zero over the screens that hold the line, in the order they were dumped; an empty
  // string means there were fewer than nth + 1 of them.
  std::size_t found = 0;
  for (const std::string& screen : run.screens) {
    const std::size_t at = screen.find("File       :");
    if (at == std::string::npos) continue;
    if (found++ == nth) return screen.substr(at, screen.find('\n', at) - at);
  }
  return "";
}

TEST(TestDataProgram, aSavedTestLoadsBackWithItsRemarkAndTheNameInUpperCase) {
  const std::string remark = "Prüfung, Ölfleck am Rand: äöü ß";
  // 6 opens the evaluation menu and 1 its report, the space moves on from the report, and 8 goes
  // back to the main menu, where the next load or save key is expected.
  const std::string report = "61 8";
  ProgramInput input;
  input.dataFiles["LEER.DAT"] = "";
  input.keys = toMainMenu + "2" +
               joined({"\"" + remark + "\"", "j", "200", "1000", "2", "10", "60", "100", "2", "1", "2", "40",
                       "90", "42", "95"}) +
               "3rund\n" + report + "1rund\n" + report + "3kopie\n" + quit;
  const ProgramRun run = runProgram(input);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_FALSE(anyScreenHolds(run, infoScreenLine));

  EXPECT_EQ(reportFileLine(run, 0), "File       :rund   Lichtquelle :bewegt");
  // The first report follows the save and shows the name as typed; the second follows the load,
  // which turns it into upper case.
  EXPECT_EQ(reportFileLine(run, 1), "File       :RUND   Lichtquelle :bewegt");
  const std::string saved = run.file(run.dataDirectory / "rund.dat");
  EXPECT_EQ(fileLines(saved).size(), 28u);
  // The file holds the remark in code page 437, so it is compared with the converted bytes and not
  // with the UTF-8 source text.
  EXPECT_EQ(fileLines(saved)[0].rfind("\"" + cp437(remark) + "\",200,2000,2,1000,", 0), 0u);
  // The copy is saved from the loaded test, so equal inputs show that load and save together
  // change none of them.
  EXPECT_EQ(inputLines(run.file(run.dataDirectory / "kopie.dat")), inputLines(saved));
}

TEST(TestDataProgram, findsAndReplacesFilesWithoutRegardToCase) {
  ProgramInput input;
  input.dataFiles["vorrat.dat"] = twoZoneFile;
  input.dataFiles["ALT.DAT"] = twoZoneFile;
  input.keys = toMainMenu + "1VORRAT\n" + "3alt\n" + quit;
  const ProgramRun run = runProgram(input);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_FALSE(anyScreenHolds(run, infoScreenLine));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(run.dataDirectory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Exactly two names: a save that ignored the existing ALT.DAT would have added alt.dat beside
  // it. Sorting is needed because directory iteration has no fixed order.
  EXPECT_EQ(names, (std::vector<std::string>{"ALT.DAT", "vorrat.dat"}));
  // Saved after a fresh evaluation, the file now holds results where it held zeros.
  const std::string replaced = run.file(run.dataDirectory / "ALT.DAT");
  EXPECT_NE(replaced, twoZoneFile);
  EXPECT_EQ(inputLines(replaced)[1], "0");
  EXPECT_EQ(inputLines(replaced)[2], "50");
}

TEST(TestDataProgram, aLoadThatFailsTakesTheErrorExit) {
  const char* names[] = {"\n", "fehlt\n", "kurz\n", "viele\n"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ProgramInput input;
    // Cuts off the final "0\r\n", so the last zone lacks its last item.
    input.dataFiles["KURZ.DAT"] = twoZoneFile.substr(0, twoZoneFile.size() - 3);
    input.dataFiles["VIELE.DAT"] = "\"Viele\",200,2400,21,1200,3.4,\"fest\"\r\n0\r\n";
    // The info screen after "ERROR" waits for a key, then the main menu follows.
    input.keys = toMainMenu + "1" + name + " " + quit;
    const ProgramRun run = runProgram(input);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    EXPECT_TRUE(anyScreenHolds(run, infoScreenLine));
    // Keeps the unsigned size() - 2 below from wrapping around.
    ASSERT_GE(run.screens.size(), 2u);
    EXPECT_NE(run.screens[run.screens.size() - 2].find("Menü 1"), std::string::npos);
  }
}

// The first test of a new data directory: the save lists no file, only the
// directory line and its free space, and asks for the name; the load of that
// directory keeps its error, as there is nothing to load.
TEST(TestDataProgram, theFirstTestOfAnEmptyDataDirectoryIsSaved) {
  ProgramInput input;
  input.keys = toMainMenu + "2" + joined({"Neu", "n", "150", "1200", "1", "0", "75", "1", "1", "1", "0.5"}) +
               "3Erster\n" + quit;
  const ProgramRun run = runProgram(input);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  EXPECT_FALSE(anyScreenHolds(run, infoScreenLine));
  EXPECT_EQ(fileLines(run.file(run.dataDirectory / "Erster.dat")).size(), 15u);
  const auto promptScreen = std::find_if(run.screens.begin(), run.screens.end(), [](const std::string& screen) {
    return screen.find("Filename ?") != std::string::npos;
  });
  // Has to stop the test here, as the end iterator must not be dereferenced.
  ASSERT_NE(promptScreen, run.screens.end()) << "no name prompt";
  const std::string& prompt = *promptScreen;
  EXPECT_NE(prompt.find("Bytes frei"), std::string::npos) << prompt;
  EXPECT_EQ(prompt.find(".dat"), std::string::npos) << prompt;

  ProgramInput load;
  load.keys = toMainMenu + "1 " + quit;
  const ProgramRun loaded = runProgram(load);
  ASSERT_EQ(loaded.exitStatus, 0) << loaded.describe();
  EXPECT_TRUE(anyScreenHolds(loaded, infoScreenLine));
}

// A small file system of our own at a fresh directory, unmounted at the end.
class OwnFileSystem {
 public:
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  OwnFileSystem() : path_(std::filesystem::temp_directory_path() / ("lumaret-mount-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
    // Mounting needs privileges; on failure the object stays usable as a plain directory, so
    // callers must check mounted() first. The 16k limit lets fill() finish quickly.
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=16k") == 0;
  }
  ~OwnFileSystem() {
    // Unmounting comes before the removal, which then finds just the empty mount point; a
    // read-only mount would refuse the deletion. MNT_DETACH works even while something still holds
    // the file system open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }
  bool makeReadOnly() {
    // A remount changes the flags of the existing mount and keeps its files, so whatever the test
    // needs must be written beforehand.
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16k") == 0;
  }
  // Writes until the file system has no room left.
  void fill() {
    std::ofstream filler(path_ / "FUELLER", std::ios::binary);
    // Flushing after every small block brings the lack of room to light at once instead of leaving
    // it in the stream's buffer; the failed stream then ends the loop.
    const std::string block(512, 'x');
    while (filler.write(block.data(), block.size())) filler.flush();
  }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

TEST(TestDataProgram, aSaveThatFailsKeepsTheEarlierFile) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "a full disk" : "a read-only directory");
    OwnFileSystem fileSystem;
    if (!fileSystem.mounted()) GTEST_SKIP() << "this test needs to mount a tmpfs (root with CAP_SYS_ADMIN)";
    {
      // The temporary stream closes at the end of the statement, so the file is complete before
      // the disk is filled or made read-only.
      std::ofstream(fileSystem.path() / "ALT.DAT", std::ios::binary) << twoZoneFile;
    }
    if (full) {
      fileSystem.fill();
    } else if (!fileSystem.makeReadOnly()) {
      GTEST_SKIP() << "this test needs to remount a tmpfs read-only";
    }

    ProgramInput input;
    input.pathFile = "\"" + fileSystem.path().string() + "\"\r\n";
    // Loads the test, tries to save it over itself, and uses the space to leave the info screen
    // that follows the failed save.
    input.keys = toMainMenu + "1alt\n" + "3alt\n" + " " + quit;
    const ProgramRun run = runProgram(input);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    EXPECT_TRUE(anyScreenHolds(run, infoScreenLine));
    // A successful save would have put results in place of the zeros, so identical bytes prove
    // that the old file was neither replaced nor cut short.
    EXPECT_EQ(testing::readFileBytes(fileSystem.path() / "ALT.DAT"), twoZoneFile);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fileSystem.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected =
        full ? std::vector<std::string>{"ALT.DAT", "FUELLER"} : std::vector<std::string>{"ALT.DAT"};
    EXPECT_EQ(names, expected) << "no temporary file is left behind";
  }
}

}  // namespace
}  // namespace lumaret
