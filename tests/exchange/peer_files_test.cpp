// The readers and writers of other Foucault programs' files, on the files those
// programs wrote and on a table of broken ones.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/PeerFiles.h"

namespace lumaret {
namespace {

// Runs the readers for three foreign file formats on sample files and on short texts built in
// place, and checks the writers by reading their output back. Each reader returns an archive of
// one mirror and its measures, and a measure holds passes with one reading per zone. Two kinds of
// trouble are kept apart: a file that breaks the format raises PeerFileError with a line number,
// while a measure that cannot be used stays in the archive with its reason in notImported. The
// readers are told the zone limit by the caller, so the case with 21 zones depends on the value
// here.
constexpr int maxZones = 20;

// Binary mode keeps line ends and Latin-1 bytes as stored, which the line numbers and the comment
// conversion are tested on. A file that cannot be opened yields an empty string here, so a wrong
// path shows up only in the checks of the caller.
std::string peerFile(const std::string& name) {
  std::ifstream in(std::string(LUMARET_SOURCE_DIR) + "/tests/data/peers/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(PeerFiles, TheFormatIsFoundFromTheContent) {
  EXPECT_EQ(detectPeerFormat(peerFile("becoulet.mir"))->format, PeerFormat::mir);
  EXPECT_EQ(detectPeerFormat(peerFile("eti_310.foucault2"))->format, PeerFormat::foucault2);
  const auto mirror = detectPeerFormat(peerFile("t254_mirror.dat"));
  const auto readings = detectPeerFormat(peerFile("t254_reading.dat"));
  // Both results must hold a value before they are dereferenced below, so this stops the test
  // instead of only noting a failure.
  ASSERT_TRUE(mirror && readings);
  EXPECT_EQ(mirror->format, PeerFormat::tex);
  EXPECT_FALSE(mirror->texReadings);
  EXPECT_TRUE(readings->texReadings);
  // A Lumaret test, a picture, an empty file: no format of the peers.
  EXPECT_FALSE(detectPeerFormat("\"Test\",150,2400,3,1200,3.4,\"fest\"\r\n0\r\n"));
  // The length 10 is passed because the bytes contain NULs; built from the bare literal, the
  // string would end before the first of them.
  EXPECT_FALSE(detectPeerFormat(std::string("\x89PNG\r\n\x1a\n\0\0", 10)));
  EXPECT_FALSE(detectPeerFormat(""));
}

// The measures are checked by index, which works because an unusable one keeps its place in the
// list: measure 0 holds only zeros, yet its aspect and time are still read.
TEST(PeerFiles, TheOlderFormatGivesEveryMeasureWithItsDateAndComment) {
  const PeerArchive archive = readMirFile(peerFile("becoulet.mir"), maxZones);
  const PeerMirror& mirror = archive.mirror;
  EXPECT_TRUE(mirror.movingSource);
  EXPECT_EQ(mirror.aperture, 200);
  EXPECT_EQ(mirror.radiusOfCurvature, 2249);
  EXPECT_EQ(mirror.innerEdge, 12.5);
  EXPECT_EQ(mirror.outerEdges, (std::vector<double>{37, 64, 83.5, 100}));
  ASSERT_EQ(archive.measures.size(), 30u);
  EXPECT_EQ(archive.measures[0].notImported, "only zeros");
  // Stored as float32 ("38.369999"), read back as typed.
  const PeerMeasure& second = archive.measures[2];
  EXPECT_EQ(second.passes, (std::vector<std::vector<double>>{{38.37, 38.65, 39.19, 39.14}}));
  EXPECT_EQ(second.comment, "20 minutes W lents");
  EXPECT_TRUE(second.notImported.empty());
  // Latin-1 comments arrive as UTF-8.
  EXPECT_EQ(archive.measures[5].comment, "W excentr\u00e9 reduction du bord 7 mins");
  EXPECT_EQ(archive.measures[0].aspect, "excellent");
  // The dates ascend as the tests were taken (local time, a minute apart first).
  ASSERT_TRUE(archive.measures[0].when && archive.measures[1].when);
  // Times count in seconds, so one minute is 60.
  EXPECT_EQ(*archive.measures[1].when - *archive.measures[0].when, 60);
  for (std::size_t i = 1; i < archive.measures.size(); ++i) {
    EXPECT_LE(*archive.measures[i - 1].when, *archive.measures[i].when) << i;
  }
}

TEST(PeerFiles, TheNewerFormatTiesWorkAndCommentsToTheirMeasures) {
  const PeerArchive archive = readFoucault2File(peerFile("eti_310.foucault2"), maxZones);
  EXPECT_EQ(archive.mirror.name, "eti 310 4 zones");
  EXPECT_FALSE(archive.mirror.movingSource);
  // The format stores the focal length, and the reader doubles it to the radius of curvature:
  // 1738.5 gives 3477.
  EXPECT_EQ(archive.mirror.radiusOfCurvature, 2 * 1738.5);
  EXPECT_EQ(archive.mirror.innerEdge, 0);
  ASSERT_EQ(archive.measures.size(), 3u);
  EXPECT_EQ(archive.measures[0].passes.front(), (std::vector<double>{0.86, 2.5, 5.32, 7.71}));
  EXPECT_TRUE(archive.measures[0].workBefore.empty());
  EXPECT_EQ(archive.measures[1].workBefore, "pressage tiede poix trop chaude m/o 1/3 20mn t26");
  // The comment after the last measure says what was seen there.
  EXPECT_EQ(archive.measures[2].comment, "Leger mamelonage , legere diffusion , fin.");
  for (const PeerMeasure& measure : archive.measures) {
    EXPECT_FALSE(measure.when);  // "When=0": unknown
    EXPECT_TRUE(measure.notImported.empty());
  }

  // A test taken without a mask is no broken file: reading succeeds, and the one measure carries
  // the reason it is left out. Only a word of that reason is looked for, so the rest may be
  // reworded.
  const PeerArchive unmasked = readFoucault2File(peerFile("m200-1200-simu.foucault2"), maxZones);
  ASSERT_EQ(unmasked.measures.size(), 1u);
  EXPECT_NE(unmasked.measures[0].notImported.find("unmasked"), std::string::npos);
}

TEST(PeerFiles, TheTexPairGivesOneTestWithTwoDiameters) {
  const PeerArchive archive = readTexFiles(peerFile("t254_mirror.dat"), peerFile("t254_reading.dat"), maxZones);
  EXPECT_EQ(archive.mirror.name, "T254 from Foucault2 samples");
  EXPECT_TRUE(archive.mirror.movingSource);
  EXPECT_EQ(archive.mirror.outerEdges, (std::vector<double>{31, 56, 80, 98, 113, 126}));
  ASSERT_EQ(archive.measures.size(), 1u);
  const PeerMeasure& measure = archive.measures.front();
  EXPECT_EQ(measure.diameterCount, 2);
  EXPECT_EQ(measure.measurementsPerZone, 1);
  // One pass for each diameter and repeat, here 2 · 1, each with six readings for the six outer
  // edges.
  ASSERT_EQ(measure.passes.size(), 2u);
  EXPECT_EQ(measure.passes[0], (std::vector<double>{35.67, 36.08, 36.7, 37.35, 38.05, 38.74}));
  EXPECT_EQ(measure.passes[1], (std::vector<double>{35.23, 35.705, 36.28, 36.925, 37.665, 38.345}));
}

TEST(PeerFiles, ThreeReadingsPerZoneAreTakenZoneByZone) {
  // The file runs diameter, zone, reading; the passes run diameter, reading.
  const std::string mirror = "# TEX mirror version 4.0+\nthree\nmillimeters\n150\n2400\n2\n3\nf\n1\n0\n40\n75\n";
  // In each reading the digit before the point is the zone and the one after it the repeat. The
  // file lists 1.1 1.2 1.3 for the first zone, then 2.1 2.2 2.3 for the second; the reader has to
  // transpose that into three passes of two zones.
  const std::string readings =
      "# TEX readings version 4.0+\nmillimeters\nf\n2\n0\n40\n75\n1\n3\n1.1\n1.2\n1.3\n2.1\n2.2\n2.3\n";
  const PeerArchive archive = readTexFiles(mirror, readings, maxZones);
  const PeerMeasure& measure = archive.measures.front();
  EXPECT_EQ(measure.passes, (std::vector<std::vector<double>>{{1.1, 2.1}, {1.2, 2.2}, {1.3, 2.3}}));
}

struct BrokenFile {
  const char* what;
  // Chooses the reader directly; the format is not detected from the text in these cases.
  PeerFormat format;
  std::string text;
  int line;             // the line the message names
  const char* message;  // a part of it
};

std::string mir(const std::string& general, const std::string& measures = "Measure0=1 2\n") {
  return "[General]\n" + general + "\n[Measure]\n" + measures;
}
const std::string good = "MovingLight=0\nNZone=2\nNBmes=1\nHole=0\nRay=2400\nD=150\nHx=40 75";

TEST(PeerFiles, BrokenFilesAreRefusedNamingTheLine) {
  const std::vector<BrokenFile> cases{
      {"a missing key", PeerFormat::mir, mir("MovingLight=0\nNZone=2\nNBmes=1\nHole=0\nD=150\nHx=40 75"), 9, "Ray"},
      {"NZone and Hx disagreeing", PeerFormat::mir, mir("MovingLight=0\nNZone=3\nNBmes=1\nHole=0\nRay=2400\nD=150\nHx=40 75"), 8,
       "NZone is 3 but Hx holds 2"},
      {"edges not ascending", PeerFormat::mir, mir("MovingLight=0\nNZone=2\nNBmes=1\nHole=0\nRay=2400\nD=150\nHx=75 40"), 8,
       "do not ascend"},
      {"an edge beyond the aperture", PeerFormat::mir, mir("MovingLight=0\nNZone=2\nNBmes=1\nHole=0\nRay=2400\nD=150\nHx=40 80"),
       8, "beyond the aperture"},
      {"nan", PeerFormat::mir, mir(good, "Measure0=nan 2\n"), 10, "\"nan\" is not a number"},
      {"1e400", PeerFormat::foucault2, "Diameter=150\nFocal=1e400\nHx=40 75\nMovingLight=0\n", 2, "not a number"},
      {"more zones than the program holds", PeerFormat::foucault2,
       "Diameter=300\nFocal=1500\nMovingLight=0\nHx=" + [] {
         std::string edges;
         for (int k = 1; k <= 21; ++k) edges += std::to_string(7 * k) + " ";
         return edges;
       }() + "\n",
       4, "21 zones, more than the 20"},
      {"a measure missing that NBmes counts", PeerFormat::mir, mir(good, ""), 9, "Measure0 is missing"},
      {"more readings than zones", PeerFormat::mir, mir(good, "Measure0=1 2 3\n"), 10, "3 readings for 2 zones"},
      {"a time that is none", PeerFormat::mir, mir(good) + "[LocalTime]\nTime0=31 13 2005 17 1\n", 12, "no time"},
      {"a focal length not above the aperture", PeerFormat::foucault2,
       "Diameter=150\nFocal=100\nHx=40 75\nMovingLight=0\n", 2, "focal length"},
      {"no key=value", PeerFormat::foucault2, "Diameter=150\nFocal=1200\nHx 40 75\n", 3, "no key=value"},
      {"no light source", PeerFormat::foucault2, "Diameter=150\nFocal=1200\nHx=40 75\n", 3, "MovingLight"},
  };
  for (const BrokenFile& broken : cases) {
    SCOPED_TRACE(broken.what);
    try {
      if (broken.format == PeerFormat::mir) {
        readMirFile(broken.text, maxZones);
      } else {
        readFoucault2File(broken.text, maxZones);
      }
      // Reached only when the reader accepts the broken text. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "taken";
    } catch (const PeerFileError& error) {
      EXPECT_EQ(error.line(), broken.line) << error.what();
      EXPECT_NE(std::string(error.what()).find(broken.message), std::string::npos) << error.what();
    }
  }
}

TEST(PeerFiles, ABrokenTexPairNamesTheFileAndLine) {
  const std::string mirror = peerFile("t254_mirror.dat");
  const std::string readings = peerFile("t254_reading.dat");
  // The line counts within one of the two files, so a case also has to say which one is meant.
  struct Case {
    const char* what;
    std::string mirror, readings;
    bool inReadings;
    int line;
    const char* message;
  };
  // The cases are edited copies of the sample pair, with the other file left intact. If a sample
  // no longer contains the text searched for, replace throws std::out_of_range, so an edit cannot
  // silently do nothing. The edge 57 still lies between its neighbours 31 and 80, which leaves the
  // disagreement with the mirror file as the only defect.
  const std::vector<Case> cases{
      {"a truncated readings file", mirror, readings.substr(0, readings.size() - 20), true, 23, "ends early"},
      {"a truncated mirror file", [&] {
         std::size_t end = 0;
         // Each step moves just past the next newline, so after six steps the text kept is exactly
         // six complete lines, and the error names the last of them.
         for (int line = 0; line < 6; ++line) end = mirror.find('\n', end) + 1;
         return mirror.substr(0, end);
       }(), readings, false, 6, "ends early"},
      {"other edges in the readings", mirror, [&] {
         std::string text = readings;
         text.replace(text.find("56.000"), 6, "57.000");
         return text;
       }(), true, 7, "edges differ"},
      {"an unknown unit", [&] {
         std::string text = mirror;
         text.replace(text.find("millimeters"), 11, "furlongs");
         return text;
       }(), readings, false, 3, "unknown unit"},
      {"three diameters", mirror, [&] {
         std::string text = readings;
         // The newlines around the digits tie the match to two whole lines, the diameter count and
         // the readings per zone; a 2 or 1 inside another number cannot match.
         text.replace(text.find("\n2\n1\n"), 5, "\n3\n1\n");
         return text;
       }(), true, 12, "3 diameters"},
  };
  for (const Case& broken : cases) {
    SCOPED_TRACE(broken.what);
    try {
      readTexFiles(broken.mirror, broken.readings, maxZones);
      ADD_FAILURE() << "taken";
    } catch (const PeerFileError& error) {
      // The readings are the second argument of readTexFiles, hence the second file.
      EXPECT_EQ(error.inSecondFile(), broken.inReadings) << error.what();
      EXPECT_EQ(error.line(), broken.line) << error.what();
      EXPECT_NE(std::string(error.what()).find(broken.message), std::string::npos) << error.what();
    }
  }
}

TEST(PeerFiles, WrittenFilesReadBackAsTheyWere) {
  PeerMirror mirror;
  mirror.name = "Test 200";
  mirror.aperture = 200;
  mirror.radiusOfCurvature = 2000.2;
  mirror.innerEdge = 10;
  mirror.outerEdges = {30.5, 60, 100};
  mirror.movingSource = true;
  PeerMeasure first;
  // 0.1 + 0.2 is not the double nearest to 0.3, and 1/3 has no finite decimal, so a writer that
  // rounds to a few digits would fail the exact comparison below.
  first.passes = {{0.1 + 0.2, 1.0 / 3, 2.75}};
  first.when = 1700000000;
  first.comment = "Kante abgesunken, 10 min W";
  first.workBefore = "W 1/3";
  // The copy keeps the comment of the first measure; only the readings, the time and the work
  // differ.
  PeerMeasure second = first;
  second.passes = {{0.5, 1.5, 2.5}};
  second.when = 1700003600;
  second.workBefore.clear();

  const PeerArchive again = readFoucault2File(foucault2Text(mirror, {first, second}), maxZones);
  EXPECT_EQ(again.mirror.name, mirror.name);
  // The file holds half this value as the focal length. Halving and doubling are exact in binary,
  // so equality can be demanded.
  EXPECT_EQ(again.mirror.radiusOfCurvature, mirror.radiusOfCurvature);
  EXPECT_EQ(again.mirror.innerEdge, mirror.innerEdge);
  EXPECT_EQ(again.mirror.outerEdges, mirror.outerEdges);
  EXPECT_TRUE(again.mirror.movingSource);
  ASSERT_EQ(again.measures.size(), 2u);
  EXPECT_EQ(again.measures[0].passes, first.passes);  // to the last bit
  EXPECT_EQ(again.measures[0].when, first.when);
  EXPECT_EQ(again.measures[0].workBefore, first.workBefore);
  EXPECT_EQ(again.measures[0].comment, first.comment);
  EXPECT_EQ(again.measures[1].passes, second.passes);

  PeerMeasure passes;
  passes.diameterCount = 2;
  passes.measurementsPerZone = 2;
  // Two diameters with two readings each make four passes, the first two belonging to the first
  // diameter. Their values all differ, so a writer and reader that disagree on the order would be
  // noticed.
  passes.passes = {{1, 2, 3}, {1.25, 2.25, 3.25}, {0.001, 2e-3, 3.5}, {4, 5, 6}};
  const PeerArchive tex = readTexFiles(texMirrorText(mirror, passes), texReadingsText(mirror, passes), maxZones);
  EXPECT_EQ(tex.mirror.aperture, mirror.aperture);
  EXPECT_EQ(tex.mirror.outerEdges, mirror.outerEdges);
  ASSERT_EQ(tex.measures.size(), 1u);
  EXPECT_EQ(tex.measures[0].passes, passes.passes);
}

TEST(PeerFiles, ShortestDecimalsReadBackExactly) {
  for (const double value : {0.0, 43.64, 0.1 + 0.2, 1.0 / 3, 2249.0, 1e-7, 123456.789, -0.005}) {
    const std::string text = shortestDecimal(value);
    // Compared exactly, not within a tolerance: the text must lead back to the same double.
    EXPECT_EQ(std::stod(text), value) << text;
  }
  EXPECT_EQ(shortestDecimal(43.64), "43.64");
  EXPECT_EQ(shortestDecimal(2249), "2249");
  // A zero before the decimal point belongs to the number and must survive any trimming of
  // trailing zeros.
  EXPECT_EQ(shortestDecimal(310), "310");
}

}  // namespace
}  // namespace lumaret
