// The ".dat" file: what a save writes, what a load takes, and the files a load refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "readings/TestDataFile.h"
#include "support/readings_support.h"
#include "support/RaisedError.h"

namespace lumaret {
namespace {

using testing::DialogRun;
using testing::fileLines;
using testing::itemValue;
using testing::readFileBytes;
using testing::TemporaryDirectory;
using testing::writeFile;

// A valid two-zone test as a data entry leaves it; the radius of curvature is
// not twice the focal length, to show that a load takes it from the file.
void giveTest(TestRecord& record, const std::string& remark) {
  record.remark = remark;
  record.lightSource = "bewegt";
  record.aperture = 200;
  record.focalLength = 1000;
  record.radiusOfCurvature = 2001;
  record.zoneCount = 2;
  record.zoneEdge = {10, 50, 100};
  record.zoneMeanRadius = {0, 30, 75};
  record.meanReading = {0, 0.5, 1.25};
  record.dataValid = true;
}

// A data directory that already holds one file, so that its listing succeeds.
class DataFileTest : public ::testing::Test {
 protected:
  DataFileTest() { writeFile(directory.path() / "ALT.DAT", ""); }

  // A run whose data directory is ours.
  DialogRun& run(const std::string& keys) {
    runs_.push_back(std::make_unique<DialogRun>(keys));
    runs_.back()->session().dataDirectory = directory.path().string();
    return *runs_.back();
  }

  TemporaryDirectory directory;

 private:
  std::vector<std::unique_ptr<DialogRun>> runs_;
};

TEST_F(DataFileTest, savesTheHeaderTheInnerEdgeAndThirteenLinesPerZone) {
  DialogRun& saving = run("probe\n");
  TestRecord& saved = saving.record();
  giveTest(saved, cp437("Öffnung, Spiegel äöü ß"));
  saveTestData(saving.session());

  EXPECT_TRUE(saving.keysUsedUp());
  EXPECT_EQ(saving.session().fileName, "probe");
  const std::vector<std::string> lines = fileLines(readFileBytes(directory.path() / "probe.dat"));
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[0].rfind(cp437("\"Öffnung, Spiegel äöü ß\",200,2001,2,1000,"), 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(",\"bewegt\"")) << lines[0];
  EXPECT_EQ(lines[1], "10");
  const std::vector<std::string> inputs[] = {{"50", "30", ".5"}, {"100", "75", "1.25"}};
  for (int zone = 1; zone <= 2; ++zone) {
    const auto first = lines.begin() + 2 + 13 * (zone - 1);
    EXPECT_EQ(std::vector<std::string>(first, first + 3), inputs[zone - 1]) << zone;
    // The results follow in the order of the file, from a fresh evaluation.
    const Evaluation& e = saving.evaluation();
    const double results[] = {
        e.idealReading[zone],           e.readingDeviation[zone],
        e.longitudinalAberration[zone], e.deviationTransverse[zone],
        e.transverseAberration[zone],   e.transverseAberrationPerRo[zone],
        e.slopeAngle[zone],             e.referenceParabola[zone],
        e.wavefront[zone],              e.wavefrontError[zone],
    };
    for (int j = 3; j < 13; ++j) {
      EXPECT_NEAR(itemValue(first[j]), results[j - 3], 1e-15 * std::abs(results[j - 3])) << zone << " " << j;
    }
  }

  // Loading gives the inputs back and recomputes the rest; the name is upper-cased.
  DialogRun& loading = run("probe\n");
  TestRecord& loaded = loading.record();
  loaded.c1 = C1Choice::keep(0.3);
  loadTestData(loading.session());
  EXPECT_TRUE(loading.keysUsedUp());
  EXPECT_EQ(loading.session().fileName, "PROBE");
  EXPECT_TRUE(loaded.dataValid);
  // The kept c1 does not survive a load: it is balanced afresh from it, then kept.
  EXPECT_EQ(loading.evaluation().balancing, BalancingEnd::converged);
  EXPECT_EQ(loaded.c1.mode, C1Mode::keep);
  EXPECT_EQ(loaded.c1.value, loading.evaluation().c1);
  EXPECT_EQ(loaded.remark, saved.remark);
  EXPECT_EQ(loaded.lightSource, "bewegt");
  EXPECT_EQ(loaded.aperture, 200);
  EXPECT_EQ(loaded.focalLength, 1000);
  EXPECT_EQ(loaded.radiusOfCurvature, 2001);
  EXPECT_EQ(loaded.zoneCount, 2);
  for (int k = 0; k <= 2; ++k) EXPECT_EQ(loaded.zoneEdge[k], saved.zoneEdge[k]) << k;
  for (int zone = 1; zone <= 2; ++zone) {
    EXPECT_EQ(loaded.zoneMeanRadius[zone], saved.zoneMeanRadius[zone]) << zone;
    EXPECT_EQ(loaded.meanReading[zone], saved.meanReading[zone]) << zone;
  }
}

TEST_F(DataFileTest, writesADoubleQuoteOfARemarkAsAnApostrophe) {
  DialogRun& saving = run("zitat\n");
  giveTest(saving.record(), "Er sagte \"gut\", dann \"besser\"");
  saving.record().lightSource = "\"fest\"";
  saveTestData(saving.session());
  EXPECT_EQ(saving.record().remark, "Er sagte \"gut\", dann \"besser\"");
  const std::vector<std::string> lines = fileLines(readFileBytes(directory.path() / "zitat.dat"));
  ASSERT_EQ(lines.size(), 28u);
  EXPECT_EQ(lines[0].rfind("\"Er sagte 'gut', dann 'besser'\",200,", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(",\"'fest'\"")) << lines[0];

  DialogRun& loading = run("zitat\n");
  loadTestData(loading.session());
  EXPECT_EQ(loading.record().remark, "Er sagte 'gut', dann 'besser'");
  EXPECT_EQ(loading.record().lightSource, "'fest'");
  EXPECT_EQ(loading.record().zoneCount, 2);
}

// One zone; the three numbers of `line` replace the edge, the mean radius and the reading.
std::string oneZoneFile(const std::string& header, const std::string& innerEdge, const std::string& zone) {
  std::string file = header + "\r\n" + innerEdge + "\r\n" + zone + "\r\n";
  for (int j = 3; j < 13; ++j) file += "0\r\n";
  return file;
}

TEST_F(DataFileTest, readsEveryNotationOfTheFreeNumberFormat) {
  struct Case {
    const char* reading;
    double value;
  };
  const Case cases[] = {{".5", 0.5}, {"-.05", -0.05}, {"1.5D-03", 0.0015}, {"1.5E-03", 0.0015}, {"2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    writeFile(directory.path() / "NOTATION.DAT",
              oneZoneFile("\"Notation\",150,1800,1,900,3,\"Spalt\"", "7.5D-01",
                          std::string("7.5E+01\r\n38\r\n") + c.reading));
    DialogRun& loading = run("notation\n");
    loadTestData(loading.session());
    const TestRecord& record = loading.record();
    EXPECT_TRUE(record.dataValid);
    EXPECT_EQ(record.lightSource, "Spalt");
    EXPECT_EQ(record.zoneCount, 1);
    EXPECT_EQ(record.zoneEdge[0], 0.75);
    EXPECT_EQ(record.zoneEdge[1], 75);
    EXPECT_EQ(record.zoneMeanRadius[1], 38);
    EXPECT_DOUBLE_EQ(record.meanReading[1], c.value);
  }
}

TEST_F(DataFileTest, refusesAZoneCountTheRecordCannotHoldAndNumbersThatAreNotFinite) {
  const char* headers[] = {
      "\"Z\",150,1800,0,900,3,\"fest\"",   "\"Z\",150,1800,21,900,3,\"fest\"",
      "\"Z\",150,1800,2.5,900,3,\"fest\"", "\"Z\",150,1800,-1,900,3,\"fest\"",
      "\"Z\",1D+400,1800,1,900,3,\"fest\"",
  };
  for (const char* header : headers) {
    SCOPED_TRACE(header);
    // Enough lines for 21 zones, so only the count can stop the load.
    std::string file = std::string(header) + "\r\n0\r\n";
    for (int line = 0; line < 13 * 21; ++line) file += "1\r\n";
    writeFile(directory.path() / "Z.DAT", file);
    DialogRun& loading = run("z\n");
    TestRecord& record = loading.record();
    giveTest(record, "Vorher");
    bool exitTaken = false;
    try {
      loadTestData(loading.session());
    } catch (const ErrorExitRequest&) {
      exitTaken = true;
    } catch (const ConsoleError& error) {
      exitTaken = error.number() == 6;  // an overflowing number item
    }
    EXPECT_TRUE(exitTaken);
    EXPECT_EQ(loading.session().fileName, "Z");
    EXPECT_TRUE(record.dataValid);
    EXPECT_EQ(record.remark, "Vorher");
    EXPECT_EQ(record.aperture, 200);
    EXPECT_EQ(record.zoneCount, 2);
    EXPECT_EQ(record.zoneEdge[0], 10);
  }
}

TEST_F(DataFileTest, aShortFileEndsTheLoadAndLeavesTheTestInForce) {
  std::string file = "\"Kurz\",150,1800,2,900,3,\"fest\"\r\n0\r\n";
  for (int line = 0; line < 13 * 2 - 1; ++line) file += "1\r\n";
  writeFile(directory.path() / "KURZ.DAT", file);
  DialogRun& loading = run("kurz\n");
  TestRecord& record = loading.record();
  giveTest(record, "Vorher");
  record.dataValid = false;
  EXPECT_EQ(testing::errorOf([&] { loadTestData(loading.session()); }), 62);
  EXPECT_FALSE(record.dataValid);
  EXPECT_EQ(record.remark, "Vorher");
  EXPECT_EQ(record.meanReading[2], 1.25);
  EXPECT_EQ(loading.session().fileName, "KURZ");
}

TEST_F(DataFileTest, takesTheErrorExitForAnEmptyNameAndAMissingFile) {
  DialogRun& empty = run("\n");
  EXPECT_THROW(loadTestData(empty.session()), ErrorExitRequest);
  EXPECT_EQ(empty.session().fileName, "");

  DialogRun& missing = run("fehlt\n");
  EXPECT_EQ(testing::errorOf([&] { loadTestData(missing.session()); }), 53);
  EXPECT_FALSE(missing.record().dataValid);

  // A save under an empty name would write a file without a name.
  DialogRun& unnamed = run("\n");
  giveTest(unnamed.record(), "");
  EXPECT_EQ(testing::errorOf([&] { saveTestData(unnamed.session()); }), 64);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), std::filesystem::directory_iterator()), 1);
}

// Without a data file the load fails (there is nothing to load), while the
// save shows an empty listing and asks for the name of the first one.
TEST_F(DataFileTest, listsTheDataFilesBeforeTheNameAndOnlyTheLoadFailsWhereThereAreNone) {
  writeFile(directory.path() / "zweite.dat", "");
  DialogRun& loading = run("");
  EXPECT_THROW(loadTestData(loading.session()), KeyScriptExhausted);
  const std::vector<std::string> rows = loading.lastRows(3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], "Filename ohne Dateierweiterungt zB. TEST   ?");
  EXPECT_EQ(rows[1], std::string(76, '*'));

  std::filesystem::remove(directory.path() / "zweite.dat");
  std::filesystem::remove(directory.path() / "ALT.DAT");
  DialogRun& nothing = run("probe\n");
  giveTest(nothing.record(), "");
  EXPECT_EQ(testing::errorOf([&] { loadTestData(nothing.session()); }), 53) << "without a data file";
  EXPECT_FALSE(nothing.keysUsedUp()) << "the name is not asked";

  DialogRun& first = run("probe\n");
  giveTest(first.record(), "");
  saveTestData(first.session());
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "probe.dat"));
  const std::vector<std::string> saveRows = first.lastRows(4);
  ASSERT_EQ(saveRows.size(), 4u);
  EXPECT_EQ(saveRows[3], "Filename ?");
  EXPECT_EQ(saveRows[2], std::string(76, '*'));
  EXPECT_NE(saveRows[1].find("Bytes frei"), std::string::npos) << saveRows[1];
}

TEST_F(DataFileTest, aSaveWithoutValidDataShowsTheNoDataMessage) {
  DialogRun& saving = run("x");
  giveTest(saving.record(), "");
  saving.record().dataValid = false;
  EXPECT_THROW(saveTestData(saving.session()), NoDataRestart);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), std::filesystem::directory_iterator()), 1);
}

TEST(DataFilePath, joinsDirectoryNameAndExtension) {
  EXPECT_EQ(dataFilePath("C:\\DATEN", "TEST"), "C:\\DATEN\\TEST.dat");
  EXPECT_EQ(dataFileText("a\"b\""), "a'b'");
}

// The recovery file a signal leaves: a new file each time, never over another,
// that loads back to the same test; nothing when nothing is unsaved.
TEST_F(DataFileTest, aRecoveryFileHoldsTheUnsavedTestAndNeverReplacesAFile) {
  DialogRun& signalled = run("");
  TestRecord& unsaved = signalled.record();
  giveTest(unsaved, "nach der Retusche");
  const RecoveryWrite nothing = saveRecoveryFile(signalled.session(), {});
  EXPECT_FALSE(nothing.wanted);
  EXPECT_EQ(nothing.path, "") << "nothing unsaved";

  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    signalled.session().unsavedInput = true;
    const RecoveryWrite written = saveRecoveryFile(signalled.session(), {});
    const std::string& path = written.path;
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(written.failures.empty());
    EXPECT_FALSE(signalled.session().unsavedInput);
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    EXPECT_TRUE(name.starts_with("gerettet-") && name.ends_with(".dat")) << name;
    names.push_back(name);
  }
  EXPECT_NE(names[0], names[1]);

  for (const std::string& name : names) {
    DialogRun& loading = run(name.substr(0, name.size() - 4) + "\n");
    loadTestData(loading.session());
    const TestRecord& loaded = loading.record();
    EXPECT_EQ(loaded.remark, "nach der Retusche");
    EXPECT_EQ(loaded.zoneCount, 2);
    for (int zone = 1; zone <= 2; ++zone) {
      EXPECT_EQ(loaded.meanReading[zone], unsaved.meanReading[zone]) << zone;
    }
    EXPECT_EQ(loading.evaluation().wavefrontFigure, signalled.evaluation().wavefrontFigure);
  }
}

// A data directory that takes no file (gone, or read-only): the recovery goes
// to the first fallback place that takes it, and each place that failed is
// named with its reason.
TEST_F(DataFileTest, aRecoveryFileGoesToTheFirstPlaceThatTakesIt) {
  DialogRun& signalled = run("");
  TestRecord& unsaved = signalled.record();
  giveTest(unsaved, "Rettung");
  signalled.session().unsavedInput = true;
  signalled.session().dataDirectory = (directory.path() / "entfernt").string();
  const std::filesystem::path fallback = directory.path() / "zustand";
  std::filesystem::create_directories(fallback);
  const RecoveryWrite written =
      saveRecoveryFile(signalled.session(), {(directory.path() / "fehlt").string(), fallback.string()});
  ASSERT_EQ(written.failures.size(), 2u);
  EXPECT_TRUE(written.failures[0].starts_with(signalled.session().dataDirectory + ": ")) << written.failures[0];
  EXPECT_NE(written.failures[0].find("(76)"), std::string::npos) << written.failures[0];
  EXPECT_TRUE(written.failures[1].starts_with((directory.path() / "fehlt").string() + ": "));
  ASSERT_TRUE(written.path.starts_with(fallback.string())) << written.path;
  EXPECT_TRUE(std::filesystem::is_regular_file(written.path));
  EXPECT_FALSE(signalled.session().unsavedInput);

  // No place at all: nothing written, every reason named, the input still unsaved.
  signalled.session().unsavedInput = true;
  const RecoveryWrite lost = saveRecoveryFile(signalled.session(), {});
  EXPECT_TRUE(lost.wanted);
  EXPECT_EQ(lost.path, "");
  EXPECT_EQ(lost.failures.size(), 1u);
  EXPECT_TRUE(signalled.session().unsavedInput);
}

}  // namespace
}  // namespace lumaret
