// "streuung", the spread columns of "uebersicht" and the error-bar diagram of
// "bild", run as the real program on the sample tests and their single
// readings, and on files of single readings that do not fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "batch/BatchTest.h"
#include "base/ScreenText.h"
#include "batch/SpreadReport.h"
#include "console/PngImage.h"
#include "evaluation/ReadingSpread.h"
#include "support/batch_support.h"
#include "support/command_support.h"
#include "support/pdf_support.h"

namespace lumaret::testing {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string sampleReadings(const std::string& name) {
  return readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/daten/" + name + ".ein");
}

// The three sample tests, each with its file of single readings.
struct Samples {
  TemporaryDirectory directory{"lumaret-spread"};
  Samples() {
    for (const char* name : {"S150F8", "S200F6", "S300F5"}) {
      writeFile(directory / (std::string(name) + ".dat"), sampleBytes(name));
      writeFile(directory / (std::string(name) + ".ein"), sampleReadings(name));
    }
  }
  std::string file(const std::string& name) const { return (directory / (name + ".dat")).string(); }
};

TEST(BatchSpread, printsTheScatterAndBothSpreadsAsTextCsvAndJson) {
  Samples samples;
  const std::vector<std::string> files{samples.file("S150F8"), samples.file("S200F6"), samples.file("S300F5")};
  const auto run = [&](std::vector<std::string> options) {
    std::vector<std::string> arguments{"streuung"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    arguments.insert(arguments.end(), options.begin(), options.end());
    return runBatch(arguments, samples.directory.path());
  };

  const BatchRun text = run({});
  ASSERT_EQ(text.exitStatus, 0) << text.standardError;
  EXPECT_EQ(text.standardError, "");
  for (const char* heading : {"Zone  r [mm]  Mittel [mm]  Std.-abw. [mm]  Std.-fehler [mm]  Modell-σ [mm]  ± 90 % [mm]",
                              "MC Median", "Wellenfrontfehler an den Zonengrenzen [nm]",
                              "Hinweis: Der Median von P-V liegt über dem P-V der Mittelwerte"}) {
    EXPECT_EQ(occurrences(text.standardOutput, heading), 3u) << heading;
  }
  // No sample has five passes on a diameter: no bootstrap, and why.
  EXPECT_EQ(occurrences(text.standardOutput, "BS Median"), 0u);
  EXPECT_NE(text.standardOutput.find("Hinweis: Kein Bootstrap: 3 Messungen je Durchmesser"), std::string::npos);
  // S200F6: 7 zones, 2 diameters × 2 measurements in mm/100; the figure of the
  // report's closing line (1/24.09) as the evaluation of the means.
  EXPECT_NE(text.standardOutput.find("7 Zonen, 2 Durchmesser × 2 Messungen, eingegeben in mm/100"), std::string::npos);
  EXPECT_NE(text.standardOutput.find("1/24.09"), std::string::npos);

  // CSV: per zone mean, deviation, error, the model's scatter and the half
  // width of the mean's 90 % range; five figures; every edge.
  const BatchRun csv = run({"--format", "csv"});
  ASSERT_EQ(csv.exitStatus, 0) << csv.standardError;
  EXPECT_EQ(csv.standardOutput.substr(0, csv.standardOutput.find('\n')),
            "datei,groesse,index,r_mm,wert,mc_median,mc_p05,mc_p95,bs_median,bs_p05,bs_p95");
  EXPECT_EQ(occurrences(csv.standardOutput, "\n"), 1u + (5 * 5 + 5 + 6) + (7 * 5 + 5 + 8) + (13 * 5 + 5 + 14));
  EXPECT_EQ(occurrences(csv.standardOutput, ",pv_lambda,"), 3u);
  EXPECT_EQ(occurrences(csv.standardOutput, ",fehler_nm,"), 6u + 8u + 14u);

  const BatchRun json = run({"--format", "json"});
  ASSERT_EQ(json.exitStatus, 0) << json.standardError;
  EXPECT_TRUE(json.standardOutput.starts_with("[\n  {\"datei\": "));
  for (const char* key : {"\"zonen\": [", "\"auswertung\": {", "\"montecarlo\": {\"ziehungen\": 10000",
                          "\"bootstrap\": null", "\"streuung\": true", "\"hinweise\": [\"Kein Bootstrap",
                          "\"modell\": {\"aufloesung_mm\": "}) {
    EXPECT_EQ(occurrences(json.standardOutput, key), 3u) << key;
  }
}

TEST(BatchSpread, theSameSeedGivesTheSameNumbersOnAnyNumberOfJobs) {
  Samples samples;
  const auto run = [&](const std::string& seed, const std::string& jobs) {
    return runBatch({"streuung", samples.file("S300F5"), "--format", "csv", "--ziehungen", "2000", "--seed", seed,
                     "--jobs", jobs},
                    samples.directory.path());
  };
  const BatchRun one = run("7", "1");
  ASSERT_EQ(one.exitStatus, 0) << one.standardError;
  EXPECT_EQ(run("7", "3").standardOutput, one.standardOutput);
  EXPECT_NE(run("8", "1").standardOutput, one.standardOutput);
}

// Over several files --jobs reads them side by side: the output, the
// messages on standard error (a file missing, a file refused, single
// readings ignored) and the exit status are those of one job.
TEST(BatchSpread, severalFilesOnAnyNumberOfJobsGiveTheSameBytes) {
  Samples samples;
  writeFile(samples.directory / "zonen.dat", "\"x\",150,2400,25,1200,5.4,\"fest\"\r\n0\r\n");
  writeFile(samples.directory / "S200F6.ein", "lumaret-einzelwerte 2\r\nende\r\n");
  const std::vector<std::string> files{samples.file("S150F8"), "fehlt.dat", samples.file("S200F6"), "zonen.dat",
                                       samples.file("S300F5")};
  const std::vector<std::vector<std::string>> commands{
      {"uebersicht"}, {"uebersicht", "--format", "csv"}, {"streuung", "--format", "csv", "--ziehungen", "300"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    const auto run = [&](const std::string& jobs) {
      std::vector<std::string> arguments = command;
      arguments.insert(arguments.end(), files.begin(), files.end());
      arguments.insert(arguments.end(), {"--jobs", jobs});
      return runBatch(arguments, samples.directory.path());
    };
    const BatchRun one = run("1");
    EXPECT_EQ(one.exitStatus, 1);
    EXPECT_EQ(occurrences(one.standardError, "lumaret: "), command.front() == "streuung" ? 4u : 3u)
        << one.standardError;
    for (const char* jobs : {"2", "5"}) {
      const BatchRun many = run(jobs);
      EXPECT_EQ(many.exitStatus, one.exitStatus) << jobs;
      EXPECT_EQ(many.standardOutput, one.standardOutput) << jobs;
      EXPECT_EQ(many.standardError, one.standardError) << jobs;
    }
  }
}

// Built with AddressSanitizer, whose shadow memory needs far more address
// space than a limit of a few hundred megabytes leaves.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressLimitWorks = false;
#elif defined(__has_feature)
constexpr bool addressLimitWorks = !__has_feature(address_sanitizer);
#else
constexpr bool addressLimitWorks = true;
#endif

// Absurd counts are refused with their limits; under a limit of the address
// space (ulimit -v) threads that cannot start leave their blocks to those
// that did, with the same numbers, and memory that runs out ends the command
// with a message and status 1, not an abort.
TEST(BatchSpread, countsHaveLimitsAndALackOfMemoryOrThreadsIsNoAbort) {
  const MessagesLocale english("C");
  Samples samples;
  for (const auto& [option, value, limit] : {std::tuple{"--ziehungen", "1000001", "1 to 1000000"},
                                             std::tuple{"--jobs", "65", "1 to 64"}}) {
    const BatchRun refused = runBatch({"streuung", samples.file("S300F5"), option, value}, samples.directory.path());
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.standardError.find(limit), std::string::npos) << refused.standardError;
  }
  if (!addressLimitWorks) GTEST_SKIP() << "a limit of the address space does not suit the sanitizer";
  const auto limited = [&](const std::string& kilobytes, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"sh", "-c", "ulimit -v " + kilobytes + " && exec \"$0\" \"$@\"",
                                         LUMARET_BINARY, "streuung", samples.file("S300F5")});
    return runCommand(arguments, samples.directory.path());
  };
  const CommandRun oneJob = limited("400000", {"--format", "csv", "--ziehungen", "20000", "--jobs", "1"});
  ASSERT_EQ(oneJob.exitStatus, 0) << oneJob.standardError;
  // 64 thread stacks of 8 MB do not fit in 400 MB.
  const CommandRun manyJobs = limited("400000", {"--format", "csv", "--ziehungen", "20000", "--jobs", "64"});
  EXPECT_EQ(manyJobs.exitStatus, 0) << manyJobs.standardError;
  EXPECT_EQ(manyJobs.standardOutput, oneJob.standardOutput);
  // A million draws keep some 220 MB.
  const CommandRun tooMany = limited("150000", {"--ziehungen", "1000000"});
  EXPECT_EQ(tooMany.exitStatus, 1);
  EXPECT_EQ(tooMany.standardError, "lumaret streuung: out of memory\n");
}

// Draws none of which gave a result (readings so wild that every evaluation
// overflows) print no numbers for their ranges, as the zeros they hold, but
// "-", empty CSV cells and JSON null, and the text says why.
TEST(BatchSpread, drawsWithoutAResultPrintNoNumbers) {
  Samples samples;
  const BatchTest test(samples.file("S300F5"), std::nullopt);
  SpreadReportEntry entry;
  entry.file = "S300F5.dat";
  entry.record = &test.record();
  entry.settings.draws = 200;
  entry.spread = readingSpread(test.record(), entry.settings);
  // As rangeOf leaves the ranges when every draw failed.
  SpreadMethod& monteCarlo = entry.spread.monteCarlo;
  monteCarlo.failedDraws = monteCarlo.draws;
  const std::size_t edges = monteCarlo.ranges.wavefrontError.size();
  monteCarlo.ranges = {};
  monteCarlo.ranges.wavefrontError.assign(edges, SpreadRange{});
  const std::span<const SpreadReportEntry> entries(&entry, 1);

  const std::string text = formatSpreadReport(entries, OverviewFormat::text);
  EXPECT_NE(text.find("keine mit Ergebnis: jede Auswertung lief über (Überlauf), daher keine Zahlen"),
            std::string::npos) << text;
  // The reason is error 6 by the error table's name in the chosen language,
  // whether all draws or some gave no result.
  {
    ASSERT_TRUE(setScreenLanguage("en"));
    const struct GermanAfterwards {
      ~GermanAfterwards() { setScreenLanguage("de"); }
    } german;
    EXPECT_NE(formatSpreadReport(entries, OverviewFormat::text).find("every evaluation overflowed (Overflow), so no numbers"),
              std::string::npos);
    SpreadReportEntry some = entry;
    some.spread.monteCarlo.failedDraws = 3;
    const std::string english = formatSpreadReport(std::span<const SpreadReportEntry>(&some, 1), OverviewFormat::text);
    EXPECT_NE(english.find(", 3 without a result (Overflow) left out"), std::string::npos) << english;
  }
  const std::size_t c1Row = text.find("\nc1 [mm]");
  ASSERT_NE(c1Row, std::string::npos) << text;
  const std::string row = text.substr(c1Row + 1, text.find('\n', c1Row + 1) - c1Row - 1);
  EXPECT_EQ(row.find("0.0000"), std::string::npos) << row;
  EXPECT_EQ(occurrences(row, " -"), 3u) << "median, 5 % and 95 %: " << row;

  const std::string csv = formatSpreadReport(entries, OverviewFormat::csv);
  const std::size_t c1Line = csv.find("S300F5.dat,c1_mm,,,");
  ASSERT_NE(c1Line, std::string::npos) << csv;
  const std::string line = csv.substr(c1Line, csv.find('\n', c1Line) - c1Line);
  EXPECT_TRUE(line.ends_with(",,,,,,")) << "no Monte Carlo and no bootstrap cells: " << line;

  const std::string json = formatSpreadReport(entries, OverviewFormat::json);
  EXPECT_NE(json.find("\"c1_mm\": {\"median\": null, \"p05\": null, \"p95\": null}"), std::string::npos) << json;
}

// The same for a real file whose readings of zone 1 are ±1e300 (their mean
// that of the data file, so the file is taken): every draw overflows, so the
// diagram draws no bar and the test record shows no numbers, each saying why.
TEST(BatchSpread, drawsWithoutAResultDrawNoBarsAndTheRecordShowsNoNumbers) {
  Samples samples;
  std::string readings = sampleReadings("S150F8");
  for (const auto& [from, to] : {std::pair{"messwert 1 1 1 5.03\r\n", "messwert 1 1 1 1e300\r\n"},
                                 std::pair{"messwert 1 2 1 5.03\r\n", "messwert 1 2 1 -1e300\r\n"},
                                 std::pair{"messwert 1 3 1 5.04\r\n", "messwert 1 3 1 15.1\r\n"}}) {
    const std::size_t at = readings.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    readings.replace(at, std::string(from).size(), to);
  }
  writeFile(samples.directory / "S150F8.ein", readings);

  const std::string out = (samples.directory / "balken.png").string();
  const BatchRun drawn =
      runBatch({"bild", samples.file("S150F8"), "--diagramm", "streuung", "-o", out}, samples.directory.path());
  ASSERT_EQ(drawn.exitStatus, 0) << drawn.standardError;
  const PngImage image = readPng(out);
  const auto green = [&](int top, int bottom) {
    int pixels = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 3; x < 600; ++x) {
        const std::uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
        if (pixel[0] == 0x55 && pixel[1] == 0xFF && pixel[2] == 0x55) ++pixels;
      }
    }
    return pixels;
  };
  EXPECT_EQ(green(90, 400), 0) << "no bar in the plot";
  EXPECT_GT(green(32, 48), 0) << "the legend's third row says why";

  const std::filesystem::path pdf = samples.directory / "s.pdf";
  const BatchRun record = runBatch({"protokoll", samples.file("S150F8"), "-o", pdf.string()}, samples.directory.path());
  ASSERT_EQ(record.exitStatus, 0) << record.standardError;
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Monte Carlo: keine der Ziehungen gab ein Ergebnis (jede Auswertung lief über), daher"),
            std::string::npos) << text;
  EXPECT_EQ(text.find("0.000 (0.000 – 0.000)"), std::string::npos) << text;
}

TEST(BatchSpread, singleReadingsThatDoNotFitAreNamedWithTheirReasonAndLeftOut) {
  const MessagesLocale english("C");
  Samples samples;
  // The .ein of another save of the test, one reading of zone 3 another: its
  // mean is no longer the data file's.
  std::string readings = sampleReadings("S150F8");
  const std::size_t at = readings.find("messwert 1 1 3 ");
  ASSERT_NE(at, std::string::npos);
  readings.replace(at, readings.find("\r\n", at) - at, "messwert 1 1 3 5.5");
  writeFile(samples.directory / "S150F8.ein", readings);
  std::filesystem::remove(samples.directory / "S200F6.ein");

  const BatchRun overview = runBatch({"uebersicht", samples.file("S150F8"), samples.file("S200F6")},
                                     samples.directory.path());
  EXPECT_EQ(overview.exitStatus, 0);
  // One line for the file that does not fit, naming the pair as mixed;
  // nothing for the one without.
  EXPECT_EQ(overview.standardError, "lumaret: " + samples.file("S150F8") +
                                        ": S150F8.ein and the .dat file are from two different saves (the mean of "
                                        "zone 3 differs): single readings not used\n");
  {
    const MessagesLocale german("de_DE.UTF-8");
    const BatchRun report = runBatch({"bericht", samples.file("S150F8")}, samples.directory.path());
    EXPECT_EQ(report.exitStatus, 0);
    EXPECT_EQ(report.standardError, "lumaret: " + samples.file("S150F8") +
                                        ": S150F8.ein und die .dat-Datei stammen aus zwei verschiedenen Speicherungen "
                                        "(der Mittelwert der Zone 3 weicht ab): Einzelmesswerte nicht verwendet\n");
  }
  EXPECT_EQ(overview.standardOutput.find("PV 5–95 %"), std::string::npos) << "no test with single readings";

  const BatchRun spread = runBatch({"streuung", samples.file("S150F8"), samples.file("S200F6"),
                                    samples.file("S300F5")},
                                   samples.directory.path());
  EXPECT_EQ(spread.exitStatus, 1);
  EXPECT_NE(spread.standardError.find(samples.file("S150F8") + ": no single readings\n"), std::string::npos);
  EXPECT_NE(spread.standardError.find(samples.file("S200F6") + ": no single readings (S200F6.ein is missing)\n"),
            std::string::npos);
  EXPECT_EQ(occurrences(spread.standardOutput, "Wellenfrontfehler an den Zonengrenzen"), 1u) << "S300F5 still done";
}

TEST(BatchSpread, overviewShowsTheRangesWhenATestHasSingleReadings) {
  Samples samples;
  const BatchRun overview = runBatch({"uebersicht", samples.file("S150F8")}, samples.directory.path());
  ASSERT_EQ(overview.exitStatus, 0) << overview.standardError;
  EXPECT_NE(overview.standardOutput.find("PV 5–95 %  RMS-LS 5–95 % [nm]  Strehl 5–95 %"), std::string::npos);
  const BatchRun csv = runBatch({"uebersicht", "--format", "csv", samples.file("S150F8")}, samples.directory.path());
  EXPECT_NE(csv.standardOutput.find(",strehl,pv_lambda_p05,pv_lambda_p95,rms_ls_nm_p05,rms_ls_nm_p95,strehl_p05,"
                                    "strehl_p95,datum\n"),
            std::string::npos);
}

TEST(BatchSpread, bildDrawsTheWavefrontErrorWithErrorBars) {
  Samples samples;
  const std::string out = (samples.directory / "balken.png").string();
  const BatchRun drawn =
      runBatch({"bild", samples.file("S150F8"), "--diagramm", "streuung", "-o", out}, samples.directory.path());
  ASSERT_EQ(drawn.exitStatus, 0) << drawn.standardError;
  const PngImage image = readPng(out);
  ASSERT_EQ(image.width, 640);
  // The bars are light green (colour 10); only they are, inside the plot.
  int bars = 0;
  for (int y = 90; y < 400; ++y) {
    for (int x = 3; x < 600; ++x) {
      const std::uint8_t* pixel = &image.rgb[(static_cast<std::size_t>(y) * 640 + x) * 3];
      if (pixel[0] == 0x55 && pixel[1] == 0xFF && pixel[2] == 0x55) ++bars;
    }
  }
  EXPECT_GT(bars, 5 * 10) << "a bar of some pixels at each inner edge";

  std::filesystem::remove(samples.directory / "S150F8.ein");
  const BatchRun without =
      runBatch({"bild", samples.file("S150F8"), "--diagramm", "streuung", "-o", out}, samples.directory.path());
  EXPECT_EQ(without.exitStatus, 1);
  EXPECT_NE(without.standardError.find("no single readings for the diagram spread"), std::string::npos);
}

}  // namespace
}  // namespace lumaret::testing
