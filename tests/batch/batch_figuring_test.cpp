// figur, verlauf and the diagrams abtrag and vergleich: the formats on fixed
// figures, the date order and its changes, and each compared test's curve
// through its own points.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/FiguringReport.h"
#include "console/PngImage.h"
#include "graphs/ComparisonGraph.h"
#include "support/Palette.h"
#include "support/batch_support.h"
#include "support/pdf_support.h"

namespace lumaret {
namespace {

using testing::BatchRun;
using testing::runBatch;
using testing::sampleBytes;
using testing::TemporaryDirectory;

// mm per nm, as the nanometres the report shows are divided back: 12.5 nm
// survives the way there and back exactly.
constexpr double nm(double nanometres) { return nanometres / 1e6; }

// Binary mode keeps the bytes as given, so the "\r\n" line ends of a written data file reach the
// program unchanged on platforms that translate newlines. The stream is a temporary: it is flushed
// and closed at the end of this statement, before a caller sets the file's time or starts a run.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Two zones: edges 0, 50, 100 mm; the surface high at the middle edge.
FiguringEntry fixedEntry() {
  FiguringEntry entry;
  // The quotes in the name exercise the escaping: JSON has to write them as \" and CSV has to
  // double them and quote the field.
  entry.file = "a \"b\".dat";
  entry.date = "2026-12-20 14:03";
  entry.lightSource = "fest";
  Figuring& figuring = entry.figuring;
  // The conic target is left at its default, which the expected output shows as -1. The correction
  // fits it: -0.75 / -1 = 75 %.
  figuring.conicConstant = -0.75;
  figuring.correction = 75;
  figuring.verdict = Verdict::underCorrected;
  // The values of an edge run in the order of the JSON keys: radius in mm, surface, removal,
  // residual, high flag. The three lengths are stored in mm and shown in nm, so the middle edge
  // must print 12.5, 12.5 and -1.
  figuring.edges = {{0, 0, 0, nm(0.5), false}, {50, nm(12.5), nm(12.5), nm(-1), true}, {100, 0, 0, nm(0.25), false}};
  // An index into edges, not a zone number. Edge 1 has the largest residual by size, |-1| nm
  // against 0.5 and 0.25, although it is the smallest by sign.
  figuring.largestResidualEdge = 1;
  return entry;
}

// The first comparison covers the whole text, so key order, spacing and the final newline are all
// part of the format. Edges count from 0 and zones from 1: edges 0 and 1 both belong to zone 1,
// edge 2 to zone 2.
TEST(FiguringReport, JsonHasTheKeysOfEveryTestAndZone) {
  FiguringEntry entry = fixedEntry();
  EXPECT_EQ(formatFiguring(std::vector{entry}, OverviewFormat::json),
            "[\n"
            "  {\"datei\": \"a \\\"b\\\".dat\", \"datum\": \"2026-12-20 14:03\", \"lichtquelle\": \"fest\", "
            "\"ziel_konische_konstante\": -1, \"konische_konstante\": -0.75, \"korrektur_prozent\": 75, "
            "\"befund\": \"unterkorrigiert\", \"groesster_rest_zone\": 1, \"groesster_rest_r_mm\": 50, "
            "\"groesster_rest_nm\": -1, \"hohe_zonen\": [1], \"zonen\": [\n"
            "    {\"grenze\": 0, \"zone\": 1, \"r_mm\": 0, \"flaeche_nm\": 0, \"abtrag_nm\": 0, \"rest_nm\": 0.5, "
            "\"hoch\": false},\n"
            "    {\"grenze\": 1, \"zone\": 1, \"r_mm\": 50, \"flaeche_nm\": 12.5, \"abtrag_nm\": 12.5, \"rest_nm\": -1, "
            "\"hoch\": true},\n"
            "    {\"grenze\": 2, \"zone\": 2, \"r_mm\": 100, \"flaeche_nm\": 0, \"abtrag_nm\": 0, \"rest_nm\": 0.25, "
            "\"hoch\": false}\n"
            "  ]}\n"
            "]\n");
  // With single readings the ranges follow the figures.
  entry.figuring.conicConstantRange = FiguringRange{-0.8, -0.7};
  // Both ranges are optional. The full comparison above ran without them and has no p05 or p95
  // keys, so a range that is not set leaves its keys out instead of writing null.
  entry.figuring.correctionRange = FiguringRange{70, 80};
  entry.figuring.verdict = Verdict::onTarget;
  const std::string json = formatFiguring(std::vector{entry}, OverviewFormat::json);
  EXPECT_NE(json.find("\"befund\": \"im_ziel\""), std::string::npos);
  EXPECT_NE(json.find("\"konische_konstante_p05\": -0.8, \"konische_konstante_p95\": -0.7, "
                      "\"korrektur_prozent_p05\": 70, \"korrektur_prozent_p95\": 80"),
            std::string::npos);
  // No entries give an empty list on one line, still valid JSON and still ending in a newline.
  EXPECT_EQ(formatFiguring({}, OverviewFormat::json), "[]\n");
}

TEST(FiguringReport, CsvHasOneRowPerEdgeAndTextATable) {
  const std::vector entries{fixedEntry()};
  const std::string csv = formatFiguring(entries, OverviewFormat::csv);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "datei,datum,lichtquelle,ziel_konische_konstante,konische_konstante,korrektur_prozent,befund,"
            "groesster_rest_zone,groesster_rest_r_mm,groesster_rest_nm,grenze,zone,r_mm,flaeche_nm,abtrag_nm,rest_nm,hoch");
  // The leading newline ties the match to the start of a row. The row is edge 1: the figures of
  // the test, from the file name to the largest residual, come first, then the edge's own seven
  // columns from grenze to hoch.
  EXPECT_NE(csv.find("\n\"a \"\"b\"\".dat\",2026-12-20 14:03,fest,-1,-0.75,75,unterkorrigiert,1,50,-1,1,1,50,12.5,12.5,-1,"
                     "true\n"),
            std::string::npos)
      << csv;
  const std::string text = formatFiguring(entries, OverviewFormat::text);
  EXPECT_NE(text.find("  Konische Konstante K  -0.7500\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Korrektur             75.0 % von K = -1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  Befund                unterkorrigiert\n"), std::string::npos);
  EXPECT_NE(text.find("  Hohe Zonen            1 (r = 50.0 mm)\n"), std::string::npos);
  // The table rounds to one decimal, where JSON and CSV print the value as it is. The widths of
  // the columns are part of the expected text, so a changed width breaks this line.
  EXPECT_NE(text.find("       1     50.0         12.5         12.5       -1.0  hoch\n"), std::string::npos) << text;
}

TEST(FiguringReport, HistoryChangesFromTheTestBefore) {
  HistoryEntry first;
  first.file = "a.dat";
  first.date = "2026-12-01 10:00";
  first.figure = 4;  // P-V 0.25 waves
  first.rmsLeastSquares = nm(40);
  first.strehl = 0.5;
  first.conicConstant = -0.5;
  first.correction = 50;
  // A copy, so that a field not set again below would show a change of 0.
  HistoryEntry second = first;
  second.file = "b.dat";
  second.date = "2026-12-02 10:00";
  second.figure = 8;
  second.rmsLeastSquares = nm(20);
  second.strehl = 0.75;
  second.conicConstant = -0.75;
  second.correction = 75;
  // The third test keeps the second's figures apart from the conic ones. Its changes must
  // therefore be 0 where both tests have a value and null where one is missing, which keeps "no
  // change" apart from "not known".
  HistoryEntry third = second;
  third.file = "c.dat";
  third.conicConstant.reset();  // one zone: no conic
  third.correction.reset();
  const std::vector entries{first, second, third};
  const std::string json = formatHistory(entries, OverviewFormat::json);
  // The first test has none before it, so its five changes are null. pv_lambda is the reciprocal
  // of figur_f: 1/4 = 0.25.
  EXPECT_NE(json.find("{\"datum\": \"2026-12-01 10:00\", \"datei\": \"a.dat\", \"figur_f\": 4, \"pv_lambda\": 0.25, "
                      "\"rms_ls_nm\": 40, \"strehl\": 0.5, \"konische_konstante\": -0.5, \"korrektur_prozent\": 50, "
                      "\"aenderung_pv_lambda\": null, \"aenderung_rms_ls_nm\": null, \"aenderung_strehl\": null, "
                      "\"aenderung_konische_konstante\": null, \"aenderung_korrektur_prozent\": null}"),
            std::string::npos)
      << json;
  // Changes are this test minus the one before: 1/8 - 1/4 = -0.125 waves, 20 - 40 = -20 nm, 0.75 -
  // 0.5 = 0.25 for the Strehl ratio, and 75 - 50 = 25 points of correction.
  EXPECT_NE(json.find("\"aenderung_pv_lambda\": -0.125, \"aenderung_rms_ls_nm\": -20, \"aenderung_strehl\": 0.25, "
                      "\"aenderung_konische_konstante\": -0.25, \"aenderung_korrektur_prozent\": 25}"),
            std::string::npos);
  EXPECT_NE(json.find("\"konische_konstante\": null, \"korrektur_prozent\": null, \"aenderung_pv_lambda\": 0, "
                      "\"aenderung_rms_ls_nm\": 0, \"aenderung_strehl\": 0, \"aenderung_konische_konstante\": null, "
                      "\"aenderung_korrektur_prozent\": null}"),
            std::string::npos);
  const std::string csv = formatHistory(entries, OverviewFormat::csv);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "datum,datei,figur_f,pv_lambda,rms_ls_nm,strehl,konische_konstante,korrektur_prozent,aenderung_pv_lambda,"
            "aenderung_rms_ls_nm,aenderung_strehl,aenderung_konische_konstante,aenderung_korrektur_prozent");
  const std::string text = formatHistory(entries, OverviewFormat::text);
  EXPECT_NE(text.find("2026-12-02 10:00  b.dat  1/8.00   0.125    -0.125"), std::string::npos) << text;
}

// Sets the modification time of `file` to `days` after a fixed moment.
void setTime(const std::filesystem::path& file, int days) {
  // The base is read from the clock at each call, so two files lie a day apart give or take the
  // moment between the calls, which does not disturb their order. Starting 30 days back keeps the
  // small day numbers used here in the past.
  const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  std::filesystem::last_write_time(file, base + std::chrono::hours(24 * days));
}

// Owns the directory as well as its files, so an instance has to outlive the runs that read them.
// The day grows with the index: S300F5 is the oldest, S150F8 the newest.
struct MirrorHistory {
  TemporaryDirectory directory{"lumaret-figuring"};
  // Three tests of different mirrors standing in for three of one, the names
  // in the reverse order of their dates.
  MirrorHistory() {
    const char* names[] = {"S300F5", "S200F6", "S150F8"};
    for (int i = 0; i < 3; ++i) {
      writeFile(directory / (std::string(names[i]) + ".dat"), sampleBytes(names[i]));
      setTime(directory / (std::string(names[i]) + ".dat"), i);
    }
  }
  // Newest first, the reverse of the date order, so a run that merely kept the order of its
  // arguments would fail the order checks. The names are relative and go with directory.path().
  std::vector<std::string> files() const { return {"S150F8.dat", "S200F6.dat", "S300F5.dat"}; }
};

// Reads the first value of the key at or after from, which selects a test or an edge within the
// output. The opening quote is part of the search, so "konische_konstante" does not match inside
// "ziel_konische_konstante" or "aenderung_konische_konstante". The 4 skips two quotes, the colon
// and the space. A missing key fails the test and gives NAN, which compares equal to nothing; a
// null reads as 0, so null needs a check of its own.
double number(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::size_t at = json.find("\"" + key + "\": ", from);
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

TEST(FiguringCommands, HistoryIsInDateOrderWithTheChangesOfTheFits) {
  MirrorHistory history;
  std::vector<std::string> arguments{"verlauf", "--format", "json"};
  for (const std::string& file : history.files()) arguments.push_back(file);
  const BatchRun run = runBatch(arguments, history.directory.path());
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const std::string& json = run.standardOutput;
  const std::size_t first = json.find("S300F5.dat");
  const std::size_t second = json.find("S200F6.dat");
  const std::size_t third = json.find("S150F8.dat");
  ASSERT_TRUE(first < second && second < third) << json;
  // Each change is the difference of the two tests' own figures, as figur finds them.
  std::vector<double> conics;
  // In date order, so that conics[i] - conics[i - 1] is the change expected of test i.
  for (const char* file : {"S300F5.dat", "S200F6.dat", "S150F8.dat"}) {
    const BatchRun figure = runBatch({"figur", "--format", "json", file}, history.directory.path());
    ASSERT_EQ(figure.exitStatus, 0) << figure.standardError;
    conics.push_back(number(figure.standardOutput, "konische_konstante"));
  }
  // The file name stands before the figures in a test's record, so a search from the name finds
  // that test's own values.
  EXPECT_DOUBLE_EQ(number(json, "konische_konstante", first), conics[0]);
  // Both searches stop at the same place only if the first change after the name is null. With a
  // number there, the left one would run on to a later record or to npos.
  EXPECT_EQ(json.find("\"aenderung_konische_konstante\": null", first), json.find("\"aenderung_konische_konstante\"", first));
  // A tolerance, since the difference is formed here from printed values and need not agree to the
  // last bit.
  EXPECT_NEAR(number(json, "aenderung_konische_konstante", second), conics[1] - conics[0], 1e-12);
  EXPECT_NEAR(number(json, "aenderung_konische_konstante", third), conics[2] - conics[1], 1e-12);
  EXPECT_NEAR(number(json, "aenderung_pv_lambda", third),
              1 / number(json, "figur_f", third) - 1 / number(json, "figur_f", second), 1e-12);

  // Index 2 is the value after "--format"; the files stay as they were.
  arguments[2] = "text";
  const BatchRun text = runBatch(arguments, history.directory.path());
  EXPECT_TRUE(text.standardOutput.starts_with("Datum "));
  EXPECT_LT(text.standardOutput.find("S300F5"), text.standardOutput.find("S150F8"));
}

TEST(FiguringCommands, RefusalsAndAOneZoneTest) {
  MirrorHistory history;
  // The correction is a percentage of the target conic, which has no meaning for a target of 0.
  // The run ends with status 2.
  const BatchRun zeroTarget = runBatch({"figur", "--ziel", "0", "S150F8.dat"}, history.directory.path());
  EXPECT_EQ(zeroTarget.exitStatus, 2);
  // The value begins with a minus sign and must still be read as the value of --target, not as
  // another option.
  const BatchRun target = runBatch({"figur", "--target", "-0.9", "S150F8.dat"}, history.directory.path());
  EXPECT_EQ(target.exitStatus, 0) << target.standardError;
  EXPECT_NE(target.standardOutput.find("% von K = -0.9"), std::string::npos) << target.standardOutput;
  // One zone: its edge, mean radius and reading, then ten results.
  std::string oneZone = "\"eins\",150,2400,1,1200,5.4,\"fest\"\r\n0\r\n75\r\n37.5\r\n.5\r\n";
  for (int j = 3; j < 13; ++j) oneZone += "0\r\n";
  writeFile(history.directory / "EINS.dat", oneZone);
  const BatchRun one = runBatch({"figur", "EINS.dat", "S150F8.dat"}, history.directory.path());
  // Status 1 means that a file failed while the run went on: the message on standard error names
  // the file, and the other file's result is still on standard output.
  EXPECT_EQ(one.exitStatus, 1);
  EXPECT_NE(one.standardError.find("EINS.dat: "), std::string::npos) << one.standardError;
  EXPECT_NE(one.standardOutput.find("S150F8.dat"), std::string::npos) << "the other file still done";
  // None of the nine names exists in the directory, yet the status is 2, as for the zero target,
  // and not the 1 of a file that could not be evaluated.
  const BatchRun nine = runBatch({"bild", "a", "b", "c", "d", "e", "f", "g", "h", "i", "--diagramm", "vergleich", "-o", "v.png"},
                                 history.directory.path());
  EXPECT_EQ(nine.exitStatus, 2);
}

// Where the comparison puts a test's point, and whether a pixel within one of
// it has the test's colour.
bool hasColourNear(const PngImage& image, double x, double y, int colour) {
  const testing::PaletteColour want = testing::vgaPalette[static_cast<std::size_t>(colour)];
  // The 3 by 3 neighbourhood allows for the drawing rounding a coordinate differently from lround;
  // the colour itself must match exactly.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int px = static_cast<int>(std::lround(x)) + dx;
      const int py = static_cast<int>(std::lround(y)) + dy;
      // Points at the rim have neighbours outside the picture. They have to be skipped before the
      // index below is formed.
      if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
      // Rows follow one another without padding, three bytes to a pixel. The cast makes the
      // product a std::size_t.
      const std::uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(py) * image.width + px) * 3];
      if (pixel[0] == want.red && pixel[1] == want.green && pixel[2] == want.blue) return true;
    }
  }
  return false;
}

TEST(FiguringCommands, ComparisonDrawsEachTestThroughItsOwnPoints) {
  MirrorHistory history;
  std::vector<std::string> arguments{"bild", "--diagramm", "vergleich", "-o", "vergleich.png"};
  for (const std::string& file : history.files()) arguments.push_back(file);
  const BatchRun run = runBatch(arguments, history.directory.path());
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const PngImage image = readPng(history.directory / "vergleich.png");
  // Stops the test here on another size, as the positions computed below would then not be pixels
  // of this picture.
  ASSERT_EQ(image.width, 640);

  // The points: the zone edges and the surface of each test, from figur, in
  // date order; the scale as the diagram takes it.
  std::vector<ComparisonCurve> curves;
  for (const char* file : {"S300F5.dat", "S200F6.dat", "S150F8.dat"}) {
    const BatchRun figure = runBatch({"figur", "--format", "json", file}, history.directory.path());
    ComparisonCurve curve;
    // The output of figur has no key for the aperture, so it is set by file name.
    curve.aperture = std::string(file) == "S300F5.dat" ? 300 : std::string(file) == "S200F6.dat" ? 200 : 150;
    const std::string& json = figure.standardOutput;
    // "grenze" occurs once in each edge's object and comes before its other keys, so reading on
    // from there gives that edge's radius and surface. Starting at + 1 moves the search to the
    // next edge.
    for (std::size_t at = json.find("\"grenze\": "); at != std::string::npos; at = json.find("\"grenze\": ", at + 1)) {
      curve.radius.push_back(number(json, "r_mm", at));
      // Back from nm to mm, the unit in which the program holds a surface.
      curve.surface.push_back(nm(number(json, "flaeche_nm", at)));
    }
    curves.push_back(curve);
  }
  const ComparisonScale scale = comparisonScale(curves);
  // The largest aperture sets the scale for all curves: 1200 / 300 = 4, where S200F6 alone would
  // give 6.
  EXPECT_DOUBLE_EQ(scale.xScale, 1200.0 / 300);
  for (std::size_t c = 0; c < curves.size(); ++c) {
    SCOPED_TRACE(c);
    int checked = 0;
    for (std::size_t k = 0; k < curves[c].radius.size(); ++k) {
      const double x = scale.x(curves[c].radius[k]);
      const double y = scale.y(curves[c].surface[k]);
      // Points under the legend's rows, or where another test's point lies, may be covered.
      bool covered = y < 16 * 6;
      // Only later curves are compared, on the footing that they are drawn over the earlier ones.
      // The last curve can thus lose points to the legend alone.
      for (std::size_t other = c + 1; other < curves.size(); ++other) {
        for (std::size_t j = 0; j < curves[other].radius.size(); ++j) {
          covered = covered || (std::fabs(scale.x(curves[other].radius[j]) - x) < 4 &&
                                std::fabs(scale.y(curves[other].surface[j]) - y) < 4);
        }
      }
      if (covered) continue;
      ++checked;
      // c picks the colour as well as the curve, which is why the curves had to be collected in
      // date order.
      EXPECT_TRUE(hasColourNear(image, x, y, comparisonColours[c])) << "point " << k << " at " << x << ", " << y;
    }
    // Without this a curve whose points were all skipped as covered would pass with nothing
    // checked.
    EXPECT_GE(checked, 4);
  }
}

TEST(FiguringCommands, RemovalDiagramIsTheFiguringScreen) {
  MirrorHistory history;
  const BatchRun run = runBatch({"bild", "S150F8.dat", "--diagramm", "abtrag", "-o", "abtrag.png"}, history.directory.path());
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const PngImage image = readPng(history.directory / "abtrag.png");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  // The curve reaches its lowest point at the bottom grid line (no glass to
  // remove there) and its peak at y = 80.
  int blueAtBottom = 0;
  int blueAtPeak = 0;
  for (int x = 0; x < 600; ++x) {
    // Adds 1 for a column with colour 9 in rows 398 to 400. Neighbouring columns share pixels, so
    // the sum is no pixel count; it matters only whether it is above 0.
    blueAtBottom += hasColourNear(image, x, 399, 9);
    // The same for the peak, in rows 79 to 81.
    blueAtPeak += hasColourNear(image, x, 80, 9);
  }
  EXPECT_GT(blueAtBottom, 0);
  EXPECT_GT(blueAtPeak, 0);
}

// Each test's section has its figuring page; several tests end with their
// comparison and trend, one test does not.
TEST(FiguringCommands, TestRecordHasTheFiguringPageAndTheMirrorsHistory) {
  MirrorHistory history;
  std::vector<std::string> arguments{"protokoll", "-o", "verlauf.pdf", "--clock", "2026-12-24 18:30:00"};
  for (const std::string& file : history.files()) arguments.push_back(file);
  const BatchRun run = runBatch(arguments, history.directory.path());
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const std::string text = testing::pdfText(history.directory / "verlauf.pdf");
  for (const char* name : {"S150F8", "S200F6", "S300F5"}) {
    EXPECT_NE(text.find(std::string("Figurieren: ") + name), std::string::npos) << name;
  }
  EXPECT_NE(text.find("Konische Konstante K = -0.9151"), std::string::npos);
  EXPECT_NE(text.find("Verlauf des Spiegels"), std::string::npos);
  // The trend's table in date order: S300F5, S200F6, S150F8.
  const std::size_t oldest = text.find("S300F5", text.find("Verlauf des Spiegels"));
  // Both searches start at the heading, because the names already occur earlier, in the
  // "Figurieren" titles of the tests' own sections. Searched from the beginning, they would give
  // the order of the sections, not of the trend's table.
  const std::size_t newest = text.find("S150F8", text.find("Verlauf des Spiegels"));
  EXPECT_LT(oldest, newest);

  // A single test has nothing to be compared with, so the record is written with success but
  // without the heading of the trend.
  const BatchRun single = runBatch({"protokoll", "-o", "eins.pdf", "S150F8.dat"}, history.directory.path());
  ASSERT_EQ(single.exitStatus, 0) << single.standardError;
  EXPECT_EQ(testing::pdfText(history.directory / "eins.pdf").find("Verlauf des Spiegels"), std::string::npos);
}

}  // namespace
}  // namespace lumaret
