// The command-line entry points run as the real program: each result is held
// against what the interactive program gives for the same file (the printer's
// bytes, the screen dump of the same diagram), and bad files and arguments are
// reported without stopping the others.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "batch/BatchTest.h"
#include "batch/Overview.h"
#include "support/batch_support.h"
#include "support/pdf_support.h"
#include "console/PngImage.h"

namespace lumaret::testing {
namespace {

// The clock of the interactive runs (ProgramInput's default).
const std::string clock = "2026-12-24 18:30:00";

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A directory holding the three sample tests.
struct Samples {
  TemporaryDirectory directory{"lumaret-batch"};
  Samples() {
    for (const char* name : {"S150F8", "S200F6", "S300F5"}) {
      writeFile(directory / (std::string(name) + ".dat"), sampleBytes(name));
    }
  }
  std::string file(const std::string& name) const { return (directory / (name + ".dat")).string(); }
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    result.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

TEST(BatchReport, IsThePrinterOutputOfTheInteractiveProgramByteForByte) {
  Samples samples;
  // 5 zones on one line each, 7 and 13 zones with rows wrapped at 80 columns.
  for (const char* name : {"S150F8", "S200F6", "S300F5"}) {
    SCOPED_TRACE(name);
    const ProgramRun printed = runInteractive(name, sampleBytes(name), "9");
    ASSERT_EQ(printed.exitStatus, 0) << printed.describe();
    ASSERT_FALSE(printed.printer.empty());

    const BatchRun raw =
        runBatch({"bericht", samples.file(name), "--roh", "--clock", clock}, samples.directory.path());
    ASSERT_EQ(raw.exitStatus, 0) << raw.standardError;
    EXPECT_EQ(raw.standardOutput, printed.printer);
    EXPECT_EQ(raw.standardError, "");

    const BatchRun text =
        runBatch({"bericht", samples.file(name), "--clock", clock}, samples.directory.path());
    ASSERT_EQ(text.exitStatus, 0) << text.standardError;
    EXPECT_EQ(text.standardOutput, printerTextToUtf8(printed.printer));
  }
}

TEST(BatchReport, ShowsTheFileNameInUpperCaseAsTheLoadDoes) {
  Samples samples;
  writeFile(samples.directory / "s150f8.dat", sampleBytes("S150F8"));
  const ProgramRun printed = runInteractive("s150f8", sampleBytes("S150F8"), "9");
  ASSERT_EQ(printed.exitStatus, 0) << printed.describe();
  const BatchRun raw = runBatch({"bericht", "s150f8.dat", "--roh", "--clock", clock},
                                samples.directory.path());
  ASSERT_EQ(raw.exitStatus, 0) << raw.standardError;
  EXPECT_EQ(raw.standardOutput, printed.printer);
  EXPECT_NE(raw.standardOutput.find("File  :S150F8   "), std::string::npos);
}

TEST(BatchReport, OutputThatCannotBeWrittenFails) {
  Samples samples;
  const MessagesLocale german("de_DE.UTF-8");
  const std::string command = std::string(LUMARET_BINARY) + " bericht " + samples.file("S150F8") +
                              " > /dev/full 2> " + (samples.directory / "err").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(readFileBytes(samples.directory / "err"),
            "lumaret bericht: Standardausgabe nicht schreibbar\n");
}

TEST(BatchReport, WithC1IsTheReportAfterTheC1Entry) {
  Samples samples;
  const ProgramRun printed = runInteractive("S150F8", sampleBytes("S150F8"), "7-0.05\n9");
  ASSERT_EQ(printed.exitStatus, 0) << printed.describe();
  const BatchRun raw = runBatch({"bericht", samples.file("S150F8"), "--c1", "-0.05", "--roh",
                                 "--clock", clock},
                                samples.directory.path());
  ASSERT_EQ(raw.exitStatus, 0) << raw.standardError;
  EXPECT_EQ(raw.standardOutput, printed.printer);
  EXPECT_NE(raw.standardOutput.find("c1       -0.05 [mm]"), std::string::npos);
}

TEST(BatchReport, UnicodeTextShowsMicroAndPlainLineEnds) {
  Samples samples;
  const BatchRun text = runBatch({"bericht", samples.file("S150F8")}, samples.directory.path());
  ASSERT_EQ(text.exitStatus, 0) << text.standardError;
  EXPECT_EQ(text.standardOutput.find('\r'), std::string::npos);
  EXPECT_NE(text.standardOutput.find("Ro        5.47  [µ]\n"), std::string::npos);
  EXPECT_NE(text.standardOutput.find("Queraberration          [ µ]"), std::string::npos);
  EXPECT_NE(text.standardOutput.find("Bemerkung   : 150/1200 Pyrex, nach 3. Retusche, 19°C\n"),
            std::string::npos);
  EXPECT_NE(text.standardOutput.find("File  :S150F8   Lichtquelle :bewegt\n"), std::string::npos);
}

// The evaluation-menu key of each diagram.
struct DiagramKey {
  const char* name;
  const char* key;
};
constexpr DiagramKey diagramKeys[] = {
    {"schnittweite", "3"}, {"laengs", "4"}, {"quer", "5"},
    {"wellenfront", "\xC2\xB0"}, {"fehler", "6"}, {"bericht", "1"},
};

TEST(BatchImage, IsTheScreenDumpOfTheSameDiagramPixelForPixel) {
  Samples samples;
  for (const char* name : {"S150F8", "S300F5"}) {
    for (const DiagramKey& diagram : diagramKeys) {
      SCOPED_TRACE(std::string(name) + " " + diagram.name);
      // The key script ends at the diagram's first wait: the last dump shows it.
      const ProgramRun shown = runInteractive(name, sampleBytes(name), diagram.key, false);
      ASSERT_EQ(shown.exitStatus, 3) << shown.describe();
      const PngImage expected = shown.screenImage(shown.screens.size() - 1);
      ASSERT_NE(std::count(expected.rgb.begin(), expected.rgb.end(), 0), 640 * 480 * 3);

      const std::string out = (samples.directory / "bild.png").string();
      const BatchRun drawn = runBatch({"bild", samples.file(name), "--diagramm", diagram.name, "-o",
                                       out, "--clock", clock},
                                      samples.directory.path());
      ASSERT_EQ(drawn.exitStatus, 0) << drawn.standardError;
      const PngImage image = readPng(out);
      ASSERT_EQ(image.width, 640);
      ASSERT_EQ(image.height, 480);
      EXPECT_TRUE(image.rgb == expected.rgb);
    }
  }
}

TEST(BatchImage, ScaleAndC1) {
  Samples samples;
  // The wavefront graph after the c1 entry of 2.5, against the same c1 given.
  const ProgramRun shown = runInteractive("S200F6", sampleBytes("S200F6"), "72.5\n\xC2\xB0", false);
  ASSERT_EQ(shown.exitStatus, 3) << shown.describe();
  const PngImage expected = shown.screenImage(shown.screens.size() - 1);

  const std::string out = (samples.directory / "gross.png").string();
  const BatchRun drawn = runBatch({"bild", samples.file("S200F6"), "--diagramm=wellenfront",
                                   "--c1", "2.5", "--scale", "3", "-o", out},
                                  samples.directory.path());
  ASSERT_EQ(drawn.exitStatus, 0) << drawn.standardError;
  const PngImage image = readPng(out);
  ASSERT_EQ(image.width, 1920);
  ASSERT_EQ(image.height, 1440);
  // Every pixel of the screen is a 3 × 3 block of the image.
  bool same = true;
  for (int y = 0; y < image.height && same; ++y) {
    for (int x = 0; x < image.width && same; ++x) {
      for (int c = 0; c < 3; ++c) {
        same = same && image.rgb[(y * image.width + x) * 3 + c] ==
                           expected.rgb[((y / 3) * 640 + x / 3) * 3 + c];
      }
    }
  }
  EXPECT_TRUE(same);
}

// Sets the modification time of `file` to `minutes` after a fixed moment.
void setTime(const std::string& file, int minutes) {
  const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(file, base + std::chrono::minutes(minutes));
}

TEST(BatchOverview, OldestFirstInAllThreeFormats) {
  Samples samples;
  // The names in the reverse order of their times.
  setTime(samples.file("S300F5"), 1);
  setTime(samples.file("S200F6"), 2);
  setTime(samples.file("S150F8"), 3);
  const std::vector<std::string> files{samples.file("S150F8"), samples.file("S200F6"),
                                       samples.file("S300F5")};
  const auto run = [&](const std::string& format) {
    std::vector<std::string> arguments{"uebersicht", "--format", format};
    arguments.insert(arguments.end(), files.begin(), files.end());
    return runBatch(arguments, samples.directory.path());
  };

  const BatchRun text = run("text");
  ASSERT_EQ(text.exitStatus, 0) << text.standardError;
  const std::vector<std::string> rows = lines(text.standardOutput);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[0].starts_with("Datei")) << rows[0];
  EXPECT_NE(rows[0].find("RMS [nm]"), std::string::npos);
  EXPECT_NE(rows[0].find("Strehl"), std::string::npos);
  EXPECT_NE(rows[1].find("S300F5.dat"), std::string::npos);
  EXPECT_NE(rows[2].find("S200F6.dat"), std::string::npos);
  EXPECT_NE(rows[3].find("S150F8.dat"), std::string::npos);
  EXPECT_TRUE(rows[3].ends_with("150/1200 Pyrex, nach 3. Retusche, 19°C"));
  // The figure as the report's closing line shows it.
  EXPECT_NE(rows[3].find("1/47.57"), std::string::npos);

  const BatchRun csv = run("csv");
  ASSERT_EQ(csv.exitStatus, 0) << csv.standardError;
  const std::vector<std::string> records = lines(csv.standardOutput);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0],
            "datei,bemerkung,oeffnung_mm,brennweite_mm,zonen,c1_mm,figur_f,rms_nm,rms_lambda,"
            "rms_ls_nm,rms_ls_lambda,strehl,datum");
  EXPECT_TRUE(records[1].starts_with(samples.file("S300F5") +
                                     ",\"Großer Spiegel 300/1500, Zonen nach Couder\",300,1500,13,"));
  EXPECT_TRUE(records[3].starts_with(samples.file("S150F8") + ",\"150/1200 Pyrex, nach 3. Retusche, "
                                                              "19°C\",150,1200,5,"));

  const BatchRun json = run("json");
  ASSERT_EQ(json.exitStatus, 0) << json.standardError;
  const std::vector<std::string> objects = lines(json.standardOutput);
  ASSERT_EQ(objects.size(), 5u);
  EXPECT_EQ(objects[0], "[");
  EXPECT_EQ(objects[4], "]");
  EXPECT_TRUE(objects[1].starts_with("  {\"datei\": \"" + samples.file("S300F5") +
                                     "\", \"bemerkung\": \"Großer Spiegel 300/1500, Zonen nach "
                                     "Couder\", \"oeffnung_mm\": 300, \"brennweite_mm\": 1500, "
                                     "\"zonen\": 13, \"c1_mm\": "));
  EXPECT_NE(objects[1].find(", \"strehl\": 0.99"), std::string::npos);

  // The three formats carry the same numbers: the CSV's Strehl ratio is the
  // JSON's Strehl ratio, exactly; the date of each file follows, in the order
  // of the rows.
  const std::size_t dateComma = records[1].rfind(',');
  const std::size_t strehlComma = records[1].rfind(',', dateComma - 1);
  const std::string strehl = records[1].substr(strehlComma + 1, dateComma - strehlComma - 1);
  EXPECT_NE(objects[1].find("\"strehl\": " + strehl + ", \"datum\": \""), std::string::npos);
  std::vector<std::string> dates;
  for (std::size_t i = 1; i < records.size(); ++i) dates.push_back(records[i].substr(records[i].rfind(',') + 1));
  EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
  EXPECT_EQ(dates[0].size(), std::string("YYYY-MM-DD hh:mm").size());
  EXPECT_NE(rows[1].find(dates[0]), std::string::npos);
}

// The stat that finds a name as given also dates it, to the nanosecond, as
// the file system does; a name found another way, or not a file, is dated
// later or not at all. The overview sorts both kinds in one order.
TEST(BatchOverview, TheTimeFromFindingANameIsTheFilesTimeToTheNanosecond) {
  Samples samples;
  const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(samples.file("S300F5"), base + std::chrono::nanoseconds(2));
  std::filesystem::last_write_time(samples.file("S200F6"), base + std::chrono::nanoseconds(1));
  std::filesystem::last_write_time(samples.file("S150F8"), base + std::chrono::nanoseconds(3));
  std::filesystem::create_directory(samples.directory / "ordner.dat");
  const std::string fifo = (samples.directory / "rohr.dat").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  std::optional<std::filesystem::file_time_type> written;
  EXPECT_EQ(resolveTestFile(samples.file("S300F5"), written), samples.file("S300F5"));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, std::filesystem::last_write_time(samples.file("S300F5")));
  for (const std::string& name : {(samples.directory / "ordner.dat").string(), fifo,
                                 (samples.directory / "fehlt.dat").string(), (samples.directory / "s200f6").string()}) {
    resolveTestFile(name, written);
    EXPECT_FALSE(written.has_value()) << name;
  }

  // S200F6 found by its spelling, the other two as given.
  const BatchRun run = runBatch({"uebersicht", "--format", "csv", samples.file("S150F8"), "s200f6",
                                 samples.file("S300F5"), "ordner.dat", "rohr.dat"},
                                samples.directory.path());
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<std::string> records = lines(run.standardOutput);
  ASSERT_EQ(records.size(), 4u) << run.standardError;
  EXPECT_NE(records[1].find("S200F6.dat"), std::string::npos) << records[1];
  EXPECT_NE(records[2].find("S300F5.dat"), std::string::npos) << records[2];
  EXPECT_NE(records[3].find("S150F8.dat"), std::string::npos) << records[3];
  EXPECT_EQ(lines(run.standardError).size(), 2u) << run.standardError;
}

// A name is found as the load finds it: any case, with or without ".dat".
TEST(BatchOverview, FindsFilesAsTheLoadDoesAndPrintsNoHeaderWithoutAFile) {
  Samples samples;
  std::filesystem::create_directory(samples.directory / "Daten");
  writeFile(samples.directory / "Daten" / "S150F8.dat", sampleBytes("S150F8"));
  // Letters beyond ASCII too, as the load folds them (ä and Ä, ü and Ü).
  std::filesystem::create_directory(samples.directory / "Prüfung");
  writeFile(samples.directory / "Prüfung" / "Spiegel-Ä.dat", sampleBytes("S150F8"));
  const std::pair<const char*, const char*> names[] = {
      {"daten/s150f8.dat", "Daten/S150F8.dat "}, {"daten/s150f8", "Daten/S150F8.dat "},
      {"DATEN/S150F8.DAT", "Daten/S150F8.dat "}, {"Daten/S150F8.dat", "Daten/S150F8.dat "},
      {"PRÜFUNG/spiegel-ä", "Prüfung/Spiegel-Ä.dat "}, {"./prüfung/SPIEGEL-Ä.DAT", "./Prüfung/Spiegel-Ä.dat "},
  };
  for (const auto& [name, shown] : names) {
    const BatchRun run = runBatch({"uebersicht", name}, samples.directory.path());
    EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.standardError;
    const std::vector<std::string> rows = lines(run.standardOutput);
    ASSERT_EQ(rows.size(), 2u) << name;
    EXPECT_TRUE(rows[1].starts_with(shown)) << name << ": " << rows[1];
  }

  const BatchRun none = runBatch({"uebersicht", "daten/nichts", "fehlt.dat"}, samples.directory.path());
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_EQ(none.standardOutput, "") << "no table header";
  EXPECT_EQ(lines(none.standardError).size(), 2u) << none.standardError;
}

TEST(BatchOverview, LeastSquaresRmsIsNeverAboveTheReportParabolaRms) {
  Samples samples;
  const BatchRun csv = runBatch({"uebersicht", "--format", "csv", samples.file("S150F8"),
                                 samples.file("S200F6"), samples.file("S300F5")},
                                samples.directory.path());
  ASSERT_EQ(csv.exitStatus, 0) << csv.standardError;
  const std::vector<std::string> records = lines(csv.standardOutput);
  ASSERT_EQ(records.size(), 4u);
  for (std::size_t i = 1; i < records.size(); ++i) {
    // The numbers after the quoted remark and before the date: … figure,
    // rms_nm, rms_lambda, rms_ls_nm, …
    std::vector<double> numbers;
    std::string rest = records[i].substr(records[i].rfind('"') + 2);
    rest.resize(rest.rfind(','));
    for (std::size_t start = 0; start < rest.size();) {
      const std::size_t end = std::min(rest.find(',', start), rest.size());
      numbers.push_back(std::strtod(rest.substr(start, end - start).c_str(), nullptr));
      start = end + 1;
    }
    ASSERT_EQ(numbers.size(), 10u) << records[i];
    const double rms = numbers[5];
    const double rmsLeastSquares = numbers[7];
    EXPECT_GT(rmsLeastSquares, 0);
    EXPECT_LE(rmsLeastSquares, rms);
    EXPECT_GT(numbers[9], 0.9);
    EXPECT_LT(numbers[9], 1);
  }
}

TEST(BatchProfile, GivesTheReportsWavefrontRowsAtTheEdges) {
  Samples samples;
  const BatchRun profile = runBatch({"profil", samples.file("S150F8")}, samples.directory.path());
  ASSERT_EQ(profile.exitStatus, 0) << profile.standardError;
  const std::vector<std::string> rows = lines(profile.standardOutput);
  ASSERT_EQ(rows.size(), 7u);  // the header and edges 0 … 5
  EXPECT_EQ(rows[0], "r_mm,wellenfront_nm,referenz_nm,fehler_nm");
  EXPECT_TRUE(rows[1].starts_with("0,0,"));
  EXPECT_TRUE(rows[6].starts_with("75,"));

  // The report prints the same values through "####.###".
  const BatchRun report = runBatch({"bericht", samples.file("S150F8")}, samples.directory.path());
  std::string front = "We.front [nm]       ";
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::size_t comma = rows[i].find(',');
    const double value = std::strtod(rows[i].c_str() + comma + 1, nullptr);
    char cell[16];
    std::snprintf(cell, sizeof cell, "%8.3f", value);
    front += cell;
  }
  EXPECT_NE(report.standardOutput.find(front + "\n"), std::string::npos) << front;
}

TEST(BatchFiles, ABadFileIsNamedAndTheOthersAreStillDone) {
  // The messages checked are the German ones.
  const MessagesLocale german("de_DE.UTF-8");
  Samples samples;
  writeFile(samples.directory / "zonen.dat", "\"x\",150,2400,25,1200,5.4,\"fest\"\r\n0\r\n");
  std::string truncated = sampleBytes("S150F8");
  truncated.resize(truncated.size() / 2);
  writeFile(samples.directory / "kurz.dat", truncated);
  const std::string missing = (samples.directory / "fehlt.dat").string();
  const std::string zones = (samples.directory / "zonen.dat").string();
  const std::string shortFile = (samples.directory / "kurz.dat").string();

  struct Case {
    std::vector<std::string> arguments;
    bool output;  // the good file's result on standard output
  };
  const std::vector<Case> cases{
      {{"bericht", missing, samples.file("S150F8"), zones, shortFile}, true},
      {{"uebersicht", missing, samples.file("S150F8"), zones, shortFile}, true},
      {{"profil", zones}, false},
      {{"bild", shortFile, "--diagramm", "fehler", "-o", (samples.directory / "x.png").string()},
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.arguments[0]);
    const BatchRun run = runBatch(test.arguments, samples.directory.path());
    EXPECT_EQ(run.exitStatus, 1);
    if (test.output) {
      EXPECT_NE(run.standardOutput.find("S150F8"), std::string::npos);
    }
    for (const std::string& line : lines(run.standardError)) {
      EXPECT_TRUE(line.starts_with("lumaret: " + samples.directory.path().string())) << line;
    }
  }
  const BatchRun run = runBatch({"bericht", missing, zones, shortFile}, samples.directory.path());
  EXPECT_EQ(run.standardError,
            "lumaret: " + missing + ": Datei nicht gefunden\n" + "lumaret: " + zones +
                ": Zonenzahl 25 nicht zwischen 1 und 20\n" + "lumaret: " + shortFile +
                ": Eingabe nach Dateiende\n");
  EXPECT_FALSE(std::filesystem::exists(samples.directory / "x.png"));
}

// A test whose balancing of c1 cannot converge (R far too small for its
// zones, as only a file can bring it) is named as such, not as an overflow.
TEST(BatchFiles, ABalancingThatDoesNotConvergeIsNamed) {
  Samples samples;
  std::string file = "\"Divergent\",200,10,3,1000,3.4,\"fest\"\r\n20\r\n";
  const double edges[] = {50, 80, 100};
  const double readings[] = {2, 4, 3};
  for (int zone = 0; zone < 3; ++zone) {
    const double inner = zone == 0 ? 20 : edges[zone - 1];
    file += std::to_string(edges[zone]) + "\r\n" + std::to_string((inner + edges[zone]) / 2) + "\r\n" +
            std::to_string(readings[zone]) + "\r\n";
    for (int result = 0; result < 10; ++result) file += "0\r\n";
  }
  writeFile(samples.directory / "divergent.dat", file);
  const std::string path = (samples.directory / "divergent.dat").string();
  const struct {
    const char* locale;
    const char* reason;
  } languages[] = {{"de_DE.UTF-8", "Auswertung: der Abgleich von c1 konvergiert nicht"},
                   {"C", "evaluation: the balancing of c1 does not converge"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    const MessagesLocale locale(language.locale);
    const BatchRun run = runBatch({"bericht", path}, samples.directory.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardError, "lumaret: " + path + ": " + language.reason + "\n");
  }
}

// The load takes a test whose zone edges do not rise (as bericht, profil and
// bild show it), and so does every command: the figures that need the annuli
// between the edges (RMS, Strehl, their ranges) are no numbers there, and the
// reason is named once per file.
TEST(BatchFiles, ATestWithDescendingZoneEdgesIsShownWithoutItsRmsAndStrehl) {
  const MessagesLocale english("C");
  TemporaryDirectory directory{"lumaret-edges"};
  // The outer edges of zones 2 and 3 of the sample exchanged: 26.5, 53, 41.9.
  std::string bytes = sampleBytes("S150F8");
  const std::size_t second = bytes.find("\r\n41.9\r\n");
  const std::size_t third = bytes.find("\r\n53\r\n");
  ASSERT_TRUE(second != std::string::npos && third != std::string::npos);
  bytes.replace(third, 6, "\r\n41.9\r\n").replace(second, 8, "\r\n53\r\n");
  writeFile(directory / "KANTEN.dat", bytes);
  writeFile(directory / "KANTEN.ein", readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/daten/S150F8.ein"));
  const std::string note = "lumaret: KANTEN.dat: no RMS or Strehl: zone edges not ascending\n";

  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;  // parts of standard output
  } cases[] = {
      {{"uebersicht"}, {"  1/39.73         -        -            -           -       -  1/"}},
      {{"uebersicht", "--format", "csv"}, {",9.88460161249387,39.726095129171654,,,,,,0.0"}},
      {{"uebersicht", "--format", "json"}, {"\"rms_nm\": null", "\"strehl\": null", "\"strehl_p95\": null"}},
      {{"verlauf"}, {"KANTEN.dat  1/39.73   0.025  ", "  -                      -            -               -\n"}},
      {{"streuung", "--ziehungen", "200"},
       {"Hinweis: Kein RMS und kein Strehl: Zonengrenzen nicht aufsteigend.", "\nStrehl  ", "  -        -        -\n",
        "\n3         41.9"}},
      {{"protokoll", "-o", "kanten.pdf"}, {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments[0] + (test.arguments.size() > 1 ? " " + test.arguments[2] : ""));
    std::vector<std::string> arguments = test.arguments;
    arguments.insert(arguments.begin() + 1, "KANTEN.dat");
    const BatchRun run = runBatch(arguments, directory.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, note);
    for (const std::string& part : test.shown) EXPECT_NE(run.standardOutput.find(part), std::string::npos) << run.standardOutput;
  }
  const std::string record = pdfText(directory / "kanten.pdf");
  EXPECT_NE(record.find("keine Zahl: Zonengrenzen nicht"), std::string::npos) << record;
  EXPECT_EQ(record.find("Strehl 1"), std::string::npos) << record;
}

// The files of one command share a console: a file refused half way leaves
// nothing the next one sees, and each row is the row of that file alone.
// Names relative to the working directory, even one that reads like a drive
// letter, are found there.
TEST(BatchFiles, EachFileOfAListGivesWhatItGivesAlone) {
  // The messages checked are the German ones.
  const MessagesLocale german("de_DE.UTF-8");
  Samples samples;
  std::string truncated = sampleBytes("S300F5");
  truncated.resize(truncated.size() * 2 / 3);
  writeFile(samples.directory / "kurz.dat", truncated);
  writeFile(samples.directory / "c:S200F6.dat", sampleBytes("S200F6"));
  for (const char* name : {"kurz.dat", "S150F8.dat", "c:S200F6.dat", "S300F5.dat"}) {
    setTime((samples.directory / name).string(), 5);
  }
  const auto row = [&](const std::string& file) {
    const BatchRun run = runBatch({"uebersicht", "--format", "csv", file}, samples.directory.path());
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    return lines(run.standardOutput).back();
  };
  const BatchRun all = runBatch(
      {"uebersicht", "--format", "csv", "kurz.dat", "S150F8.dat", "kurz.dat", "c:S200F6.dat", "S300F5.dat"},
      samples.directory.path());
  EXPECT_EQ(all.exitStatus, 1);
  EXPECT_EQ(all.standardError,
            "lumaret: kurz.dat: Eingabe nach Dateiende\nlumaret: kurz.dat: Eingabe nach Dateiende\n");
  const std::vector<std::string> records = lines(all.standardOutput);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1], row("S150F8.dat"));
  EXPECT_EQ(records[2], row("c:S200F6.dat"));
  EXPECT_EQ(records[3], row("S300F5.dat"));
  EXPECT_TRUE(records[2].starts_with("c:S200F6.dat,\"Dobson-Spiegel")) << records[2];
}

TEST(BatchArguments, UsageErrorsAndHelp) {
  TemporaryDirectory directory{"lumaret-batch"};
  const std::vector<std::vector<std::string>> usageErrors{
      {"bericht"},
      {"bericht", "a.dat", "--format", "csv"},
      {"bericht", "a.dat", "--c1", "x"},
      {"bericht", "a.dat", "--c1", ""},
      {"bericht", "a.dat", "--clock", "gestern"},
      {"bild", "a.dat", "-o", "a.png"},
      {"bild", "a.dat", "--diagramm", "kreis", "-o", "a.png"},
      {"bild", "a.dat", "--diagramm", "quer"},
      {"bild", "a.dat", "b.dat", "--diagramm", "quer", "-o", "a.png"},
      {"bild", "a.dat", "--diagramm", "quer", "-o", "a.png", "--scale", "0"},
      {"uebersicht", "a.dat", "--format", "xml"},
      {"profil", "a.dat", "--roh"},
  };
  for (const auto& arguments : usageErrors) {
    const BatchRun run = runBatch(arguments, directory.path());
    EXPECT_EQ(run.exitStatus, 2) << arguments.size();
    EXPECT_TRUE(run.standardError.starts_with("lumaret " + arguments[0] + ": "))
        << run.standardError;
    EXPECT_EQ(lines(run.standardError).size(), 1u) << run.standardError;
  }
}

// What each command that reads files needs beside a file to run, and the exit
// status it gives for a test whose single readings are ignored.
struct FileCommand {
  const char* name;
  std::vector<std::string> arguments;
  int statusWithoutSingleReadings;
};
const FileCommand fileCommands[] = {
    {"bericht", {}, 0},
    {"bild", {"--diagramm", "quer", "-o", "bild.png"}, 0},
    {"uebersicht", {}, 0},
    {"profil", {}, 0},
    {"protokoll", {"-o", "protokoll.pdf"}, 0},
    // Without single readings there is nothing to compute.
    {"streuung", {}, 1},
    {"export", {"--format", "tex", "-o", ".", "--replace"}, 0},
    {"figur", {}, 0},
    {"verlauf", {}, 0},
    {"schatten", {"--messer", "2", "--pixel", "32", "-o", "schatten.png"}, 0},
    {"ronchi", {"--gitter", "100", "--abstand", "5", "--pixel", "32", "-o", "ronchi.png"}, 0},
};
// The commands that read no .dat file (import reads other programs' files; its
// reasons are those of tests/batch/exchange_test.cpp).
const char* const fileFreeCommands[] = {"maske", "import"};

// The commands the program's --help lists, by their German names.
std::vector<std::string> listedCommands(const std::filesystem::path& directory) {
  const MessagesLocale german("de_DE.UTF-8");
  std::vector<std::string> names;
  for (const std::string& line : lines(runBatch({"--help"}, directory).standardOutput)) {
    const std::string start = "  lumaret ";
    if (line.starts_with(start)) names.push_back(line.substr(start.size(), line.find(' ', start.size()) - start.size()));
  }
  return names;
}

// A file that cannot be read, a .dat file the load refuses and a file of single
// readings that is ignored are named once, with the reason in the locale's
// language, by every command that reads files.
TEST(BatchFiles, TheReasonFollowsTheLocale) {
  Samples samples;
  writeFile(samples.directory / "zonen.dat", "\"x\",150,2400,25,1200,5.4,\"fest\"\r\n0\r\n");
  writeFile(samples.directory / "S150F8.ein", "lumaret-einzelwerte 2\r\nende\r\n");
  for (const std::string& listed : listedCommands(samples.directory.path())) {
    const bool covered =
        std::any_of(std::begin(fileCommands), std::end(fileCommands),
                    [&](const FileCommand& command) { return command.name == listed; }) ||
        std::find(std::begin(fileFreeCommands), std::end(fileFreeCommands), listed) != std::end(fileFreeCommands);
    EXPECT_TRUE(covered) << "the command " << listed << " is missing from this test's table";
  }
  struct Case {
    const char* lang;
    std::string file;
    bool readable;
    std::string error;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "fehlt.dat", false, "lumaret: fehlt.dat: Datei nicht gefunden\n"},
      {"C", "fehlt.dat", false, "lumaret: fehlt.dat: File not found\n"},
      {"de_DE.UTF-8", "zonen.dat", false, "lumaret: zonen.dat: Zonenzahl 25 nicht zwischen 1 und 20\n"},
      {"C", "zonen.dat", false, "lumaret: zonen.dat: zone count 25 not between 1 and 20\n"},
      {"de_DE.UTF-8", "S150F8.dat", true,
       "lumaret: S150F8.dat: Einzelmesswerte nicht verwendet: Eintrag 1: keine Einzelwerte-Datei der Version 1\n"},
      {"C", "S150F8.dat", true,
       "lumaret: S150F8.dat: single readings not used: entry 1: not a single-readings file of version 1\n"},
  };
  for (const FileCommand& command : fileCommands) {
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(command.name) + " " + test.lang + " " + test.file);
      const MessagesLocale locale(test.lang);
      std::vector<std::string> arguments{command.name, test.file};
      arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
      const BatchRun run = runBatch(arguments, samples.directory.path());
      EXPECT_EQ(run.exitStatus, test.readable ? command.statusWithoutSingleReadings : 1);
      // The reason first and once; a command may go on to say what it could not do.
      EXPECT_TRUE(run.standardError.starts_with(test.error)) << run.standardError;
      EXPECT_EQ(run.standardError.find(test.error, 1), std::string::npos) << run.standardError;
    }
  }
}

TEST(BatchArguments, HelpAndErrorsFollowTheLocale) {
  TemporaryDirectory directory{"lumaret-batch"};
  // The German help names the commands by their German names, the English
  // help by their English ones.
  struct Language {
    const char* lang;
    const char* usage;
    const char* programUsage;
    const char* noFile;
    bool german;
    const char* languageVariable = nullptr;  // LANGUAGE, unset when null
  };
  const Language languages[] = {
      {"de_DE.UTF-8", "Aufruf: lumaret ", "Aufruf: lumaret [--display", "keine Datei angegeben (siehe", true},
      {"de_CH", "Aufruf: lumaret ", "Aufruf: lumaret [--display", "keine Datei angegeben (siehe", true},
      {"C", "Usage: lumaret ", "Usage: lumaret [--display", "no file given (see", false},
      {"fr_FR.UTF-8", "Usage: lumaret ", "Usage: lumaret [--display", "no file given (see", false},
      // The C locale in UTF-8: untranslated, unless LANGUAGE asks for German.
      {"C.UTF-8", "Usage: lumaret ", "Usage: lumaret [--display", "no file given (see", false},
      {"C.UTF-8", "Aufruf: lumaret ", "Aufruf: lumaret [--display", "keine Datei angegeben (siehe", true, "de"},
      {"C", "Usage: lumaret ", "Usage: lumaret [--display", "no file given (see", false, "de"},
  };
  const std::pair<const char*, const char*> names[] = {
      {"bericht", "report"}, {"bild", "image"}, {"uebersicht", "overview"}, {"profil", "profile"}};
  for (const Language& language : languages) {
    SCOPED_TRACE(std::string(language.lang) + " LANGUAGE=" + (language.languageVariable ? language.languageVariable : ""));
    const MessagesLocale locale(language.lang);
    if (language.languageVariable) ::setenv("LANGUAGE", language.languageVariable, 1);
    for (const auto& [german, english] : names) {
      const BatchRun help = runBatch({german, "--help"}, directory.path());
      EXPECT_EQ(help.exitStatus, 0);
      EXPECT_TRUE(help.standardOutput.starts_with(std::string(language.usage) + (language.german ? german : english) +
                                                  " "))
          << language.lang << ": " << help.standardOutput;
    }
    const BatchRun help = runBatch({"--help"}, directory.path());
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_TRUE(help.standardOutput.starts_with(language.programUsage)) << language.lang;
    EXPECT_NE(help.standardOutput.find(language.german ? "lumaret uebersicht" : "lumaret overview"), std::string::npos);
    const BatchRun usage = runBatch({"profil"}, directory.path());
    EXPECT_EQ(usage.exitStatus, 2);
    EXPECT_NE(usage.standardError.find(language.noFile), std::string::npos)
        << language.lang << ": " << usage.standardError;
  }
}

}  // namespace
}  // namespace lumaret::testing
