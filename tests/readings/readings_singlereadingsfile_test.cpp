// The file of single readings beside the data file: what the save writes, what
// the load takes back, and the files it ignores, with their reasons.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "readings/MeasurementEntry.h"
#include "readings/SingleReadingsFile.h"
#include "readings/TestDataFile.h"
#include "support/readings_support.h"

namespace lumaret {
namespace {

using testing::answers;
using testing::DialogRun;
using testing::fileLines;
using testing::readFileBytes;
using testing::TemporaryDirectory;
using testing::writeFile;

// Two zones of a 200 mm mirror, moving light source, as a data entry leaves it.
void giveGeometry(TestRecord& record) {
  record.remark = "Probe";
  record.lightSource = "bewegt";
  record.aperture = 200;
  record.focalLength = 1000;
  record.radiusOfCurvature = 2000;
  record.zoneCount = 2;
  record.zoneEdge = {10, 50, 100};
  record.zoneMeanRadius = {0, 30, 75};
  record.dataValid = true;
}

// mm/100, 2 diameters, 3 measurements: the readings in the order asked
// (diameter, measurement, zone), with digits a 16-digit file would round.
const std::vector<std::string> typedReadings{
    "24.1", "141.13", "24.3", "140.97", "23.95", "141.2",
    "24.0", "141.05", "24.25", "0.1234567890123456789", "24.05", "140.9"};

// Every test here works on one pair of files in the temporary directory. enterAndSave runs the
// measurement entry and the save to produce PROBE.dat and PROBE.ein, and the tests then load the
// pair back, save a second record beside it, or alter the .ein text and look at what the load
// makes of it. Each dialog gets its own run with its own keys, while the directory is shared.
class SingleReadingsFileTest : public ::testing::Test {
 protected:
  // With a data file present from the start, the listing before the name question has an entry;
  // loadTestData ends with error 53 where the directory holds none.
  SingleReadingsFileTest() { writeFile(directory.path() / "ALT.DAT", ""); }

  // The runs are held by pointer, so a reference returned earlier stays valid when a later call
  // makes the vector grow.
  DialogRun& run(const std::string& keys) {
    runs_.push_back(std::make_unique<DialogRun>(keys));
    runs_.back()->session().dataDirectory = directory.path().string();
    return *runs_.back();
  }

  // The readings typed into the measurement entry, then the test saved as PROBE.
  TestRecord enterAndSave() {
    // The answers are the unit (2 gives mm/100), 2 diameters and 3 measurements. With the 2 zones
    // of giveGeometry that makes 2 * 3 * 2 = 12 readings, the length of typedReadings.
    std::string keys = answers({"2", "2", "3"});
    for (const std::string& reading : typedReadings) keys += reading + "\n";
    // One key script serves both dialogs: the readings go to enterMeasurements, and the name at
    // the end answers saveTestData.
    DialogRun& entry = run(keys + "PROBE\n");
    // The geometry has to be in the record before the entry starts, since a reading is asked for
    // each of its zones.
    giveGeometry(entry.record());
    enterMeasurements(entry.session());
    saveTestData(entry.session());
    // Keys left over would mean that fewer questions were asked than scripted.
    EXPECT_TRUE(entry.keysUsedUp());
    return entry.record();
  }

  std::filesystem::path dataPath() const { return directory.path() / "PROBE.dat"; }
  std::filesystem::path readingsPath() const { return directory.path() / "PROBE.ein"; }

  TemporaryDirectory directory;

 private:
  std::vector<std::unique_ptr<DialogRun>> runs_;
};

TEST_F(SingleReadingsFileTest, readingsTypedInTheDialogComeBackExactly) {
  const TestRecord entered = enterAndSave();
  ASSERT_EQ(entered.singleReadings.typed.size(), 12u);

  // Every reading as typed, one a line, in the order of entry.
  const std::vector<std::string> lines = fileLines(readFileBytes(readingsPath()));
  const std::vector<std::string> head{"lumaret-einzelwerte 1", "einheit mm/100", "faktor 0.01", "lichtquelle bewegt",
                                      "durchmesser 2",         "messungen 3",    "zonen 2"};
  ASSERT_GT(lines.size(), 1 + head.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 1 + static_cast<long>(head.size())), head);
  EXPECT_EQ(lines.back(), "ende");
  // The three numbers are diameter, measurement and zone, counted from 1, with the zone running
  // fastest. Reading 2 3 2 therefore lies (2-1)*6 + (3-1)*2 + (2-1) = 11 lines after reading 1 1
  // 1.
  const auto reading = std::find(lines.begin(), lines.end(), "messwert 1 1 1 24.1");
  ASSERT_NE(reading, lines.end());
  EXPECT_EQ(reading[1], "messwert 1 1 2 141.13");
  EXPECT_EQ(reading[2], "messwert 1 2 1 24.3");
  EXPECT_EQ(reading[11], "messwert 2 3 2 140.9");

  DialogRun& loading = run("PROBE\n");
  loadTestData(loading.session());
  const SingleReadings& loaded = loading.record().singleReadings;
  EXPECT_EQ(loaded.typed, entered.singleReadings.typed);  // bit for bit
  EXPECT_EQ(loaded.unitFactor, 0.01);
  EXPECT_TRUE(loaded.doubled);
  EXPECT_EQ(loaded.diameterCount, 2);
  EXPECT_EQ(loaded.measurementsPerZone, 3);
}

TEST_F(SingleReadingsFileTest, theDataFileIsTheSameWithOrWithoutSingleReadings) {
  const TestRecord entered = enterAndSave();
  DialogRun& without = run("OHNE\n");
  // Copying the whole record and then clearing only the single readings makes them the one
  // difference between the two saves.
  without.record() = entered;
  without.session().dataDirectory = directory.path().string();
  without.record().singleReadings = SingleReadings{};
  saveTestData(without.session());
  // The two tests were saved under different names, so equal bytes also show that the name does
  // not enter the .dat file.
  EXPECT_EQ(readFileBytes(directory.path() / "OHNE.dat"), readFileBytes(dataPath()));
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "OHNE.ein"));
}

TEST_F(SingleReadingsFileTest, aFileThatDoesNotFitIsIgnoredWithItsReason) {
  enterAndSave();
  const std::string intact = readFileBytes(readingsPath());
  // Replaces the first occurrence in a copy of the intact text, so each case differs from a good
  // file by one edit. If the text sought is absent, the expectation fails and replace then throws
  // std::out_of_range.
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string text = intact;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string text;
    SingleReadingsLoad::State state;
    std::string reason;
  };
  // Each edit is chosen to reach one particular check. Renaming reading 2 3 2 to 2 3 1, for
  // example, collides with the 24.05 already given there, so the duplicate is reported and not the
  // gap it leaves at 2 3 2.
  const Case cases[] = {
      {"intact", intact, SingleReadingsLoad::State::loaded, ""},
      {"a reading changed", edited("messwert 1 2 1 24.3\r\n", "messwert 1 2 1 24.4\r\n"),
       SingleReadingsLoad::State::ignored, "mean of zone 1 is not that of the .dat file"},
      {"another light source", edited("lichtquelle bewegt", "lichtquelle fest"), SingleReadingsLoad::State::ignored,
       "mean of zone 1"},
      {"cut before its end", edited("\r\nende\r\n", "\r\n"), SingleReadingsLoad::State::ignored,
       "the file breaks off before \"ende\""},
      {"other zone count", edited("zonen 2", "zonen 3"), SingleReadingsLoad::State::ignored,
       "3 zones instead of the 2 of the .dat file"},
      {"a reading missing", edited("messwert 2 3 2 140.9\r\n", ""), SingleReadingsLoad::State::ignored,
       "reading 2 3 2 missing"},
      {"a reading twice", edited("messwert 2 3 2 140.9\r\n", "messwert 2 3 1 140.9\r\n"),
       SingleReadingsLoad::State::ignored, ": reading given twice"},
      {"a factor of another unit", edited("faktor 0.01", "faktor 1"), SingleReadingsLoad::State::ignored,
       ": faktor does not match the unit"},
      {"a later format", edited("lumaret-einzelwerte 1", "lumaret-einzelwerte 2"), SingleReadingsLoad::State::ignored,
       "entry 2: not a single-readings file of version 1"},
      // The comma ends the item: "13" stands where "ende" or a reading should.
      {"a comma in a reading", edited("141.13", "141,13"), SingleReadingsLoad::State::ignored,
       ": \"ende\" expected"},
      {"a reading that is no number", edited("141.13", "141x13"), SingleReadingsLoad::State::ignored,
       ": reading is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(readingsPath(), c.text);
    DialogRun& loading = run("");
    TestRecord& record = loading.record();
    // The .dat file must be read first: loadSingleReadings compares the zone count and the zone
    // means with those now in the record.
    readTestDataFile(loading.console(), dataPath().string(), record, loading.evaluation());
    const SingleReadingsLoad load = loadSingleReadings(loading.console(), dataPath().string(), record);
    EXPECT_EQ(load.state, c.state);
    // The expected reason is looked for as a part of the full one, so a case names just the
    // telling piece.
    EXPECT_NE(load.reason.find(c.reason), std::string::npos) << load.reason;
    // A refused file must leave no readings behind, even when the fault comes after many good
    // lines.
    EXPECT_EQ(record.singleReadings.empty(), c.state != SingleReadingsLoad::State::loaded);
    // The channel has to be closed on refusal too, or it would still be taken at the next open.
    EXPECT_FALSE(loading.console().isOpen(3));
  }

  // A file that is absent has a state of its own, distinct from one that is ignored. This step
  // comes last because it deletes the file the loop rewrites.
  std::filesystem::remove(readingsPath());
  DialogRun& loading = run("");
  TestRecord& record = loading.record();
  readTestDataFile(loading.console(), dataPath().string(), record, loading.evaluation());
  EXPECT_EQ(loadSingleReadings(loading.console(), dataPath().string(), record).state,
            SingleReadingsLoad::State::missing);
}

// The directory and the case of the name stay as they are, the new extension is in lower case, and
// a path without an extension gets it appended.
TEST(SingleReadingsPath, replacesTheDataFileExtensionInAnyCase) {
  EXPECT_EQ(singleReadingsPath("C:\\DATEN\\S150F8.dat"), "C:\\DATEN\\S150F8.ein");
  EXPECT_EQ(singleReadingsPath("/d/TEST.DAT"), "/d/TEST.ein");
  EXPECT_EQ(singleReadingsPath("/d/probe"), "/d/probe.ein");
}

}  // namespace
}  // namespace lumaret
