// lumaret import and export, run as the user runs them: the other programs'
// own files in, Lumaret tests out, compared with the same readings typed
// through the data entry and with the tests they were exported from.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_support.h"
#include "support/files_support.h"
#include "support/readings_support.h"

namespace lumaret {
namespace {

using testing::fileLines;
using testing::ProgramInput;
using testing::ProgramRun;
using testing::runBatch;
using testing::runProgram;
using testing::TemporaryDirectory;

std::string peer(const std::string& name) { return std::string(LUMARET_SOURCE_DIR) + "/tests/data/peers/" + name; }

// A data file without its remark: the first item of the first line.
std::vector<std::string> withoutRemark(const std::string& bytes) {
  std::vector<std::string> lines = fileLines(bytes);
  if (!lines.empty()) lines.front() = lines.front().substr(lines.front().rfind("\","));
  return lines;
}

std::vector<std::string> datFiles(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() == ".dat") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::time_t localTime(int year, int month, int day, int hour, int minute) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::time_t modified(const std::filesystem::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mtime;
}

TEST(Exchange, ThePeersFilesBecomeTestsInDateOrder) {
  TemporaryDirectory out{"lumaret-import"};
  const auto run = runBatch({"import", peer("becoulet.mir"), peer("eti_310.foucault2"), peer("m200-1200-simu.foucault2"),
                             peer("t254_reading.dat"), peer("t254_mirror.dat"), "-o", out.path().string()},
                            out.path());
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const std::vector<std::string> files = datFiles(out.path());
  // 29 of the 30 measures (Measure0 holds only zeros), eti's three, the tex pair's one.
  EXPECT_EQ(files.size(), 29u + 3u + 1u);
  EXPECT_NE(run.standardOutput.find("measure 0  2005-07-30 17:01  not imported: only zeros"), std::string::npos)
      << run.standardOutput;
  EXPECT_NE(run.standardOutput.find("not imported: an unmasked measure"), std::string::npos) << run.standardOutput;
  EXPECT_NE(run.standardOutput.find("0 of 1 measures imported"), std::string::npos);

  // The file's time is the measure's date; the remark its comment, accents in
  // code page 437.
  EXPECT_EQ(modified(out / "T-02.dat"), localTime(2005, 8, 2, 22, 35));
  EXPECT_EQ(modified(out / "T-29.dat"), localTime(2005, 9, 13, 20, 53));
  EXPECT_TRUE(testing::fileBytes(out / "T-02.dat").starts_with("\"20 minutes W lents\",200,2249,4,1124.5,"));
  EXPECT_TRUE(testing::fileBytes(out / "T-05.dat").starts_with("\"W excentr\x82 reduction du bord 7 mins\","));
  // The work before a measure and what was seen at it.
  EXPECT_TRUE(testing::fileBytes(out / "ETI-310-4-ZONES-04.dat")
                  .starts_with("\"o/m w largeur=finzone2 10mn poix molle  t25 / Leger mamelonage , legere diffusion"
                               " , fin.\",310,3477,4,1738.5,"));

  // The tex pair: two diameters, so its single readings lie beside it, and the
  // load takes them.
  const std::string tex = "T254-FROM-FOUCAULT2-SAMPLES-00";
  ASSERT_TRUE(std::filesystem::exists(out / (tex + ".ein")));
  const auto report = runBatch({"streuung", (out / (tex + ".dat")).string(), "--ziehungen", "100"}, out.path());
  EXPECT_EQ(report.exitStatus, 0) << report.standardError;
  EXPECT_EQ(report.standardError, "");
  // The other program gave 1/15.8 wave of 548.7 nm for these readings; Lumaret
  // reckons in waves of 560 nm.
  const std::size_t figure = run.standardOutput.find(tex + ".dat + .ein  1/");
  ASSERT_NE(figure, std::string::npos) << run.standardOutput;
  const double f = std::stod(run.standardOutput.substr(figure + tex.size() + 15));
  EXPECT_NEAR(f * 548.7 / 560, 15.8, 0.05) << f;
}

// A data file's inputs without the remark: the rest of the header, the inner
// edge, and each zone's edge, mean radius and mean reading.
std::vector<std::string> inputLines(const std::string& bytes) {
  const std::vector<std::string> lines = withoutRemark(bytes);
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i < 2 || (i - 2) % 13 < 3) inputs.push_back(lines[i]);
  }
  return inputs;
}

// c1, F, RMS (both parabolas, nm and waves) and Strehl as the overview gives
// them: the last seven columns of its CSV row (the remark may hold commas).
std::vector<double> figures(const std::filesystem::path& file) {
  const auto run = runBatch({"uebersicht", "--format", "csv", file.string()}, file.parent_path());
  std::string row = run.standardOutput.substr(run.standardOutput.find('\n') + 1);
  row = row.substr(0, row.find_first_of("\r\n"));
  // The figures stand before the file's date, the last column.
  row.resize(row.rfind(','));
  std::vector<double> values;
  for (int column = 0; column < 7; ++column) {
    const std::size_t comma = row.rfind(',');
    values.insert(values.begin(), std::stod(row.substr(comma + 1)));
    row.resize(comma);
  }
  return values;
}

struct TypedMeasure {
  const char* what;
  std::vector<std::string> files;  // imported
  std::string imported;            // the test they give
  std::vector<std::string> answers;  // the same through the data entry
};

TEST(Exchange, AnImportedMeasureIsTheTestTypedThroughTheDataEntry) {
  const std::vector<TypedMeasure> cases{
      {"tex: moving source, two diameters",
       {peer("t254_mirror.dat"), peer("t254_reading.dat")},
       "T254-FROM-FOUCAULT2-SAMPLES-00.dat",
       {"x", "j", "252", "1195.5", "6", "0", "31", "56", "80", "98", "113", "126", "1", "2", "1", "35.67", "36.08",
        "36.7", "37.35", "38.05", "38.74", "35.23", "35.705", "36.28", "36.925", "37.665", "38.345"}},
      {"foucault2: fixed source",
       {peer("eti_310.foucault2")},
       "ETI-310-4-ZONES-04.dat",
       {"x", "n", "310", "1738.5", "4", "0", "55", "95", "130", "155", "1", "1", "1", "5.29", "6.4", "8.38", "10.52"}},
      {"mir: moving source, an inner edge, float32 readings",
       {peer("becoulet.mir")},
       "T-02.dat",
       {"x", "j", "200", "1124.5", "4", "12.5", "37", "64", "83.5", "100", "1", "1", "1", "38.37", "38.65", "39.19",
        "39.14"}},
  };
  for (const TypedMeasure& measure : cases) {
    SCOPED_TRACE(measure.what);
    TemporaryDirectory out{"lumaret-import"};
    std::vector<std::string> arguments{"import"};
    arguments.insert(arguments.end(), measure.files.begin(), measure.files.end());
    arguments.insert(arguments.end(), {"-o", out.path().string()});
    const auto run = runBatch(arguments, out.path());
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;

    ProgramInput input;
    input.dataFiles["LEER.DAT"] = "";
    input.keys = "\n\n2";
    for (const std::string& answer : measure.answers) input.keys += answer + "\n";
    input.keys += "3Typed\nqj";
    const ProgramRun typed = runProgram(input);
    ASSERT_EQ(typed.exitStatus, 0) << typed.describe();
    // The same inputs to the byte; the same figure, however the last digits of
    // the results fall (the typed test keeps its means unrounded).
    const std::filesystem::path typedFile = typed.dataDirectory / "Typed.dat";
    EXPECT_EQ(inputLines(testing::fileBytes(out / measure.imported)), inputLines(typed.file(typedFile)));
    const std::vector<double> importedFigures = figures(out / measure.imported);
    const std::vector<double> typedFigures = figures(typedFile);
    ASSERT_EQ(importedFigures.size(), typedFigures.size());
    for (std::size_t i = 0; i < typedFigures.size(); ++i) {
      EXPECT_NEAR(importedFigures[i], typedFigures[i], 1e-9 * std::fabs(typedFigures[i])) << i;
    }
  }
}

TEST(Exchange, AnExportedTestImportsAsTheSameDataFile) {
  for (const char* format : {"tex", "foucault2"}) {
    SCOPED_TRACE(format);
    TemporaryDirectory work{"lumaret-exchange"};
    std::filesystem::create_directories(work / "in");
    std::filesystem::create_directories(work / "peer");
    std::filesystem::create_directories(work / "back");
    std::vector<std::string> exported{"export", "--format", format, "-o", (work / "peer").string()};
    for (const char* sample : {"S150F8", "S200F6", "S300F5"}) {
      for (const char* extension : {".dat", ".ein"}) {
        std::filesystem::copy_file(std::string(LUMARET_SOURCE_DIR) + "/daten/" + sample + extension,
                                   work / "in" / (std::string(sample) + extension));
      }
      exported.push_back((work / "in" / (std::string(sample) + ".dat")).string());
    }
    const auto exporting = runBatch(exported, work.path());
    ASSERT_EQ(exporting.exitStatus, 0) << exporting.standardError;
    std::vector<std::string> imported{"import", "-o", (work / "back").string()};
    for (const auto& entry : std::filesystem::directory_iterator(work / "peer")) imported.push_back(entry.path().string());
    const auto importing = runBatch(imported, work.path());
    ASSERT_EQ(importing.exitStatus, 0) << importing.standardError << importing.standardOutput;
    for (const char* sample : {"S150F8", "S200F6", "S300F5"}) {
      SCOPED_TRACE(sample);
      const std::string back = std::string(sample) + "-00.dat";
      ASSERT_TRUE(std::filesystem::exists(work / "back" / back)) << importing.standardOutput;
      // The sample as the program saves it again after a load (c1 balanced afresh).
      ProgramInput input;
      input.dataFiles[std::string(sample) + ".dat"] = testing::fileBytes(work / "in" / (std::string(sample) + ".dat"));
      input.keys = "\n\n1" + std::string(sample) + "\n3Saved\nqj";
      const ProgramRun saved = runProgram(input);
      ASSERT_EQ(saved.exitStatus, 0) << saved.describe();
      EXPECT_EQ(withoutRemark(testing::fileBytes(work / "back" / back)),
                withoutRemark(saved.file(saved.dataDirectory / "Saved.dat")));
      // tex keeps every single reading; a foucault2 measure holds their means.
      EXPECT_EQ(std::filesystem::exists(work / "back" / (std::string(sample) + "-00.ein")), std::string(format) == "tex");
    }
  }
}

TEST(Exchange, BadFilesAreNamedAndLeaveNothingBehind) {
  const testing::MessagesLocale english("C");
  TemporaryDirectory work{"lumaret-import"};
  std::filesystem::create_directories(work / "out");
  std::filesystem::create_directories(work / "folder.mir");
  mkfifo((work / "pipe.mir").c_str(), 0644);
  testing::putFile(work / "huge.mir", std::string(2 << 20, 'x'));
  testing::putFile(work / "picture.mir", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11));
  testing::putFile(work / "broken.foucault2", "Diameter=150\nFocal=1200\nMovingLight=0\nHx=40 nan\n0.Type=MirrorCouderMeasure\n0.Measure=1 2\n");
  struct Case {
    const char* file;
    const char* message;
  };
  for (const Case& bad : std::vector<Case>{{"folder.mir", "folder.mir: a directory"},
                                           {"pipe.mir", "pipe.mir: not a regular file"},
                                           {"huge.mir", "huge.mir: larger than 1 MiB"},
                                           {"picture.mir", "picture.mir: no format Lumaret knows"},
                                           {"broken.foucault2", "broken.foucault2:4: \"nan\" is not a number"},
                                           {"missing.mir", "lumaret: missing.mir: File not found"}}) {
    SCOPED_TRACE(bad.file);
    const auto run = runBatch({"import", bad.file, "-o", "out"}, work.path());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.standardError.find(bad.message), std::string::npos) << run.standardError;
    EXPECT_TRUE(std::filesystem::is_empty(work / "out"));
  }

  // An existing test is never replaced, unless asked.
  const auto first = runBatch({"import", peer("eti_310.foucault2"), "-o", "out"}, work.path());
  ASSERT_EQ(first.exitStatus, 0) << first.standardError;
  testing::putFile(work / "out" / "ETI-310-4-ZONES-02.dat", "mine");
  const auto again = runBatch({"import", peer("eti_310.foucault2"), "-o", "out"}, work.path());
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_NE(again.standardOutput.find("ETI-310-4-ZONES-02.dat exists (--replace replaces it)"), std::string::npos)
      << again.standardOutput;
  EXPECT_EQ(testing::fileBytes(work / "out" / "ETI-310-4-ZONES-02.dat"), "mine");
  const auto replaced = runBatch({"import", peer("eti_310.foucault2"), "-o", "out", "--replace"}, work.path());
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.standardError;
  EXPECT_NE(testing::fileBytes(work / "out" / "ETI-310-4-ZONES-02.dat"), "mine");

  // Without -o the tests go into the data directory pfad.txt names.
  std::filesystem::create_directories(work / "daten");
  testing::putFile(work / "pfad.txt", "\"" + (work / "daten").string() + "\"\r\n");
  const auto intoData = runBatch({"import", peer("eti_310.foucault2")}, work.path());
  EXPECT_EQ(intoData.exitStatus, 0) << intoData.standardError;
  EXPECT_EQ(datFiles(work / "daten").size(), 3u);
}

}  // namespace
}  // namespace lumaret
