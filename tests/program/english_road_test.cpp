// The program's whole road, title to quit, run in German, in English and in
// the tests' pseudo-language with the same keys: no German word on an English
// screen or printout, every number of the German run in the same place, the
// saved files byte for byte the same, and no text on any screen that does not
// come from the catalogue.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "support/ProgramRun.h"
#include "support/command_support.h"
#include "support/pdf_support.h"

namespace lumaret {
namespace {

using testing::ProgramInput;
using testing::ProgramRun;
using testing::readFileBytes;
using testing::runProgram;

const std::string sourceDirectory = LUMARET_SOURCE_DIR;

// The readings of the measurement entry (one diameter, one measurement, seven
// zones) and of the data entry (three zones, two diameters, three measurements).
std::string readingKeys() {
  std::string keys;
  for (const char* reading : {"0.47", "0.75", "1.16", "1.78", "2.61", "3.60", "4.69"}) keys += std::string(reading) + "\n";
  return keys;
}

std::string entryReadings() {
  std::string keys;
  for (int diameter = 0; diameter < 2; ++diameter) {
    for (int measurement = 0; measurement < 3; ++measurement) {
      for (const double ideal : {0.11, 1.01, 3.20}) {
        std::ostringstream reading;
        reading.precision(3);
        reading << std::fixed << ideal + 0.01 * (measurement - diameter);
        keys += reading.str() + "\n";
      }
    }
  }
  return keys;
}

// Title, data directory; the no-data guard and the restart point; the file
// list; the load; the report's pages; all five diagrams with c1 steps; the
// unlisted keys K (the figuring screen), S (the knife-edge view, the knife
// moved both ways) and E (a test without single readings); the printout; the
// c1 entry; the measurement entry; the unsaved-data question and the data entry
// with a refusal at every question that has one; the unsaved question answered
// no; the save; E's table of the readings just typed, one typed again; the
// unsaved question answered yes and the error exit of a missing file; quit.
// The answers use j for yes, which every language takes.
const std::string roadKeys = std::string(" \n") + "61 \n" + "4 " + "1M7\n" + "6" + "1  " +
                             "3{UP}{UP}{DOWN} " + "4{UP} " + "5{DOWN} " + "6 " + "^{DOWN} " + "K " + "S{UP}{RIGHT} " +
                             "e " + "9" + "70.35\n" +
                             "21\n1\n1\n" + readingKeys() + "8" + "2j" + "T1\n" + "x\n" + "j\n" + "abc\n" + "2000\n" +
                             "200\n" + "100\n" + "1000\n" + "3\n" + "-1\n" + "0\n" + "30\n" + "20\n" + "60\n" + "100\n" +
                             "1\n2\n3\n" + entryReadings() + "1n" + "3NEU\n" + "6e1\n2\n3\n3.21\n0\n8" + "1jNIX\n " + "qj";

// What the road types and names: the words on a screen that no catalogue gives.
const std::set<std::string> typedOrNamed = {"Lumaret", "M7", "NEU", "NIX", "dat", "T1", "abc", "x", "j", "n"};

ProgramRun runRoad(const std::string& language) {
  std::string test = readFileBytes(sourceDirectory + "/tests/data/report_7zones.dat");
  // A remark of no language, so that the screens hold only the program's words.
  test.replace(0, test.find(','), "\"M7\"");
  ProgramInput input{.keys = roadKeys, .dataFiles = {{"M7.dat", test}, {"pfad.txt", "\".\"\r\n"}}};
  input.args = {"--language", language};
  return runProgram(input);
}

struct Runs {
  ProgramRun german;
  ProgramRun english;
  ProgramRun pseudo;
};

const Runs& runs() {
  static const Runs all{runRoad("de"), runRoad("en"), runRoad("qps")};
  return all;
}

std::vector<std::string> rowsOf(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  const std::regex word("[A-Za-zÄÖÜäöüß0-9]*[A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß0-9]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
    words.push_back(it->str());
  }
  return words;
}

// The German words of the catalogue that no English text uses: "Zone", "File",
// "mm" and the like are words of both languages.
std::set<std::string> germanOnlyWords() {
  std::ifstream in(sourceDirectory + "/po/en.po");
  std::set<std::string> german;
  std::set<std::string> english;
  bool screenEntry = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("msgctxt ")) {
      screenEntry = line.starts_with("msgctxt \"screen") || line.starts_with("msgctxt \"document");
    }
    if (!screenEntry) continue;
    if (line.starts_with("msgid ")) {
      for (const std::string& w : wordsOf(line.substr(6))) german.insert(w);
    } else if (line.starts_with("msgstr ")) {
      for (const std::string& w : wordsOf(line.substr(7))) english.insert(w);
    }
  }
  std::set<std::string> only;
  for (const std::string& w : german) {
    if (!english.contains(w)) only.insert(w);
  }
  return only;
}

// Every number of a text with its row and column.
struct PlacedNumber {
  std::size_t row;
  std::size_t column;
  std::string text;
};

// Digits that follow a letter belong to a name ("c1", "M7") and are no number.
// Columns are counted in characters, as the screen has them.
std::vector<PlacedNumber> numbersOf(const std::vector<std::string>& rows, std::size_t row) {
  std::vector<PlacedNumber> numbers;
  const std::regex number(R"([A-Za-z]*[-+]?(\d+\.?\d*|\.\d+))");
  const std::string text = cp437Lenient(rows[row]);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
    if (std::isalpha(static_cast<unsigned char>(it->str()[0]))) continue;
    numbers.push_back({row, static_cast<std::size_t>(it->position()), it->str()});
  }
  return numbers;
}

// Whether the row holds one of the texts.
bool holdsAny(const std::string& row, std::initializer_list<const char*> texts) {
  return std::any_of(texts.begin(), texts.end(),
                     [&](const char* text) { return row.find(text) != std::string::npos; });
}

// German rows whose numbers stand inside a sentence or after a prompt, and so
// move with the words: only their order is the same.
bool numbersMoveWithWords(const std::string& germanRow) {
  return holdsAny(germanRow, {"?", "Messungen im Durchmesser", "Messwert Zone", "(Fehler", "Eingabe der Daten in",
                              "Hohe Zonen:", "Größter Rest:", "↑↓ Messer"});
}

TEST(EnglishRoad, EveryRunGoesTheWholeRoad) {
  for (const ProgramRun* run : {&runs().german, &runs().english, &runs().pseudo}) {
    EXPECT_EQ(run->exitStatus, 0) << run->describe();
    EXPECT_GT(run->screens.size(), 90u);
  }
  ASSERT_EQ(runs().english.screens.size(), runs().german.screens.size());
  ASSERT_EQ(runs().pseudo.screens.size(), runs().german.screens.size());
  // The German run is the German program: its words are there.
  EXPECT_NE(runs().german.screens[0].find("Programm zur Auswertung von Daten aus"), std::string::npos);
  EXPECT_NE(runs().english.screens[0].find("the Foucault knife-edge test"), std::string::npos);
}

TEST(EnglishRoad, NoGermanWordOnAnEnglishScreenOrPrintout) {
  const std::set<std::string> german = germanOnlyWords();
  ASSERT_GT(german.size(), 100u);
  const ProgramRun& english = runs().english;
  const auto check = [&](const std::string& what, const std::string& text) {
    for (const std::string& word : wordsOf(text)) {
      if (typedOrNamed.contains(word)) continue;
      EXPECT_FALSE(german.contains(word)) << "\"" << word << "\" on " << what << ":\n" << text;
      EXPECT_EQ(word.find_first_of("\xC3"), std::string::npos) << "\"" << word << "\" on " << what;
    }
  };
  for (std::size_t index = 0; index < english.screens.size(); ++index) {
    check("screen " + std::to_string(index + 1), english.screens[index]);
  }
  check("the printout", utf8FromCp437(english.printer));
  check("standard error", english.standardError);
}

// The numbers of an English row are those of its German row, in the same
// columns unless the row is a sentence that moves them with its words.
void expectNumbersOfTheGermanRow(const std::string& germanRow, const std::string& englishRow, bool sentence,
                                 const std::string& where) {
  const std::vector<PlacedNumber> expected = numbersOf({germanRow}, 0);
  const std::vector<PlacedNumber> shown = numbersOf({englishRow}, 0);
  ASSERT_EQ(shown.size(), expected.size()) << where;
  for (std::size_t n = 0; n < expected.size(); ++n) {
    EXPECT_EQ(std::stod(shown[n].text), std::stod(expected[n].text)) << where;
    if (!sentence) {
      EXPECT_EQ(shown[n].column, expected[n].column) << where;
    }
  }
}

TEST(EnglishRoad, EveryNumberOfTheGermanScreensInItsPlace) {
  const ProgramRun& german = runs().german;
  const ProgramRun& english = runs().english;
  ASSERT_EQ(english.screens.size(), german.screens.size());
  for (std::size_t index = 0; index < german.screens.size(); ++index) {
    const std::vector<std::string> germanRows = rowsOf(german.screens[index]);
    const std::vector<std::string> englishRows = rowsOf(english.screens[index]);
    ASSERT_EQ(englishRows.size(), germanRows.size()) << "screen " << index + 1;
    for (std::size_t row = 0; row < germanRows.size(); ++row) {
      // A refusal says in English the limits the German screen leaves unsaid;
      // the free bytes of the disk change between runs.
      if (numbersOf(germanRows, row).empty() || germanRows[row].find("Bytes frei") != std::string::npos) continue;
      const std::string where = "screen " + std::to_string(index + 1) + " row " + std::to_string(row + 1) +
                                ":\n  " + germanRows[row] + "\n  " + englishRows[row];
      expectNumbersOfTheGermanRow(germanRows[row], englishRows[row], numbersMoveWithWords(germanRows[row]), where);
    }
  }
}

TEST(EnglishRoad, ThePrintoutStaysAsciiWithItsMicroByteAndItsNumbersInPlace) {
  const std::string& german = runs().german.printer;
  const std::string& english = runs().english.printer;
  ASSERT_FALSE(english.empty());
  for (const char byte : english) {
    const auto code = static_cast<unsigned char>(byte);
    EXPECT_TRUE(code < 128 || code == 243) << "byte " << int(code);
  }
  EXPECT_NE(english.find("[ \xF3]"), std::string::npos);
  const std::vector<std::string> germanRows = rowsOf(german);
  const std::vector<std::string> englishRows = rowsOf(english);
  ASSERT_EQ(englishRows.size(), germanRows.size());
  for (std::size_t row = 0; row < germanRows.size(); ++row) {
    const std::vector<PlacedNumber> expected = numbersOf(germanRows, row);
    const std::vector<PlacedNumber> shown = numbersOf(englishRows, row);
    ASSERT_EQ(shown.size(), expected.size()) << germanRows[row] << "\n" << englishRows[row];
    for (std::size_t n = 0; n < expected.size(); ++n) {
      EXPECT_EQ(shown[n].text, expected[n].text) << englishRows[row];
      EXPECT_EQ(shown[n].column, expected[n].column) << germanRows[row] << "\n" << englishRows[row];
    }
  }
}

TEST(EnglishRoad, TheSavedFilesAreTheSameInEveryLanguage) {
  for (const char* name : {"NEU.dat", "NEU.ein"}) {
    const std::string german = readFileBytes(runs().german.dataDirectory / name);
    EXPECT_FALSE(german.empty()) << name;
    EXPECT_EQ(readFileBytes(runs().english.dataDirectory / name), german) << name;
    EXPECT_EQ(readFileBytes(runs().pseudo.dataDirectory / name), german) << name;
  }
}

// In the pseudo-language every text of the catalogue is marked [[...]]; what
// is left once the marks are taken out is numbers, what the user typed, the
// files' and the program's names and the data directory.
TEST(EnglishRoad, NoScreenTextEscapesTheCatalogue) {
  const ProgramRun& pseudo = runs().pseudo;
  const std::string directory = pseudo.dataDirectory.string();
  const std::regex marked(R"(\[\[[^]*?\]\])");
  for (std::size_t index = 0; index < pseudo.screens.size(); ++index) {
    std::string screen = pseudo.screens[index];
    for (std::size_t at = screen.find(directory); at != std::string::npos; at = screen.find(directory)) {
      screen.erase(at, directory.size());
    }
    const std::string rest = std::regex_replace(screen, marked, " ");
    for (const std::string& word : wordsOf(rest)) {
      EXPECT_TRUE(typedOrNamed.contains(word)) << "\"" << word << "\" escapes the catalogue on screen " << index + 1
                                               << ":\n" << pseudo.screens[index];
    }
  }
}

// The yes key of the English screens is y, and j still; the German screens
// take j only.
TEST(EnglishRoad, YesIsYInEnglishAndJInBoth) {
  const ProgramRun englishY = runProgram({.keys = " \nqy", .args = {"--language", "en"}});
  EXPECT_EQ(englishY.exitStatus, 0) << englishY.describe();
  const ProgramRun englishJ = runProgram({.keys = " \nqJ", .args = {"--language", "en"}});
  EXPECT_EQ(englishJ.exitStatus, 0) << englishJ.describe();
  // In German y is no answer: the info screen follows and the keys run out.
  const ProgramRun germanY = runProgram({.keys = " \nqy", .args = {"--language", "de"}});
  EXPECT_EQ(germanY.exitStatus, 3) << germanY.describe();
}

TEST(EnglishRoad, TheSettingsFileChoosesTheLanguageAndAMalformedOneIsNamed) {
  const std::string settings = "config/lumaret/lumaret.conf";
  const ProgramRun english = runProgram({.keys = "q", .workFiles = {{settings, "# mine\nlanguage=en\n"}}});
  ASSERT_FALSE(english.screens.empty());
  EXPECT_NE(english.screens[0].find("the Foucault knife-edge test"), std::string::npos);
  EXPECT_EQ(english.standardError, "");

  // The option wins over the file.
  const ProgramRun option = runProgram({.keys = "q", .workFiles = {{settings, "language=en\n"}}, .args = {"--language", "de"}});
  ASSERT_FALSE(option.screens.empty());
  EXPECT_NE(option.screens[0].find("der Schattenprobe nach Foucault"), std::string::npos);

  const ProgramRun malformed = runProgram({.keys = "q", .workFiles = {{settings, "language=english\n"}}});
  ASSERT_FALSE(malformed.screens.empty());
  EXPECT_NE(malformed.screens[0].find("der Schattenprobe nach Foucault"), std::string::npos);
  EXPECT_NE(malformed.standardError.find("lumaret.conf:1"), std::string::npos) << malformed.standardError;
  EXPECT_NE(malformed.standardError.find("\"english\""), std::string::npos) << malformed.standardError;

  const ProgramRun refused = runProgram({.keys = "q", .args = {"--language", "fr"}});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.standardError.find("--language"), std::string::npos) << refused.standardError;
}

// The batch commands take their English names and options beside the German
// ones, and --language as the program does.
TEST(EnglishRoad, BatchCommandsByTheirEnglishNames) {
  const std::string test = sourceDirectory + "/tests/data/report_7zones.dat";
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), LUMARET_BINARY);
    return testing::runCommand(arguments);
  };
  const testing::CommandRun german = run({"bericht", test, "--roh", "--clock", "2026-12-24 18:30:00"});
  const testing::CommandRun english =
      run({"report", test, "--raw", "--clock", "2026-12-24 18:30:00", "--language", "en"});
  ASSERT_EQ(german.exitStatus, 0) << german.standardError;
  ASSERT_EQ(english.exitStatus, 0) << english.standardError;
  EXPECT_NE(english.standardOutput.find("Test report   of  12-24-2026"), std::string::npos);
  const std::vector<std::string> germanRows = rowsOf(german.standardOutput);
  const std::vector<std::string> englishRows = rowsOf(english.standardOutput);
  ASSERT_EQ(englishRows.size(), germanRows.size());
  for (std::size_t row = 0; row < germanRows.size(); ++row) {
    const std::vector<PlacedNumber> expected = numbersOf(germanRows, row);
    const std::vector<PlacedNumber> shown = numbersOf(englishRows, row);
    ASSERT_EQ(shown.size(), expected.size()) << englishRows[row];
    for (std::size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(shown[n].column, expected[n].column) << englishRows[row];
  }
  // The English help is written with the English names and gives the German ones.
  const testing::CommandRun help = run({"mask", "--help", "--language", "en"});
  EXPECT_TRUE(help.standardOutput.starts_with("Usage: lumaret mask --aperture D --focal-length f")) << help.standardOutput;
  EXPECT_NE(help.standardOutput.find("--brennweite = --focal-length"), std::string::npos) << help.standardOutput;
  const testing::CommandRun missing = run({"mask", "--language", "en"});
  EXPECT_EQ(missing.standardError, "lumaret mask: --aperture is missing (see lumaret mask --help)\n");
  const std::set<std::string> germanWords = germanOnlyWords();
  for (const char* command : {"bericht", "bild", "uebersicht", "profil", "streuung", "protokoll", "maske", "figur",
                              "verlauf", "schatten", "ronchi", "import", "export"}) {
    const testing::CommandRun shown = run({command, "--help", "--language", "en"});
    EXPECT_EQ(shown.exitStatus, 0) << command;
    // The help's words but the German names it gives at its end; "ein" is the
    // single readings' file name, "also" a word of both languages.
    std::string text = shown.standardOutput;
    text.erase(std::min(text.find("  German names: "), text.find("  --language L")));
    for (const std::string& word : wordsOf(text)) {
      if (word == "ein" || word == "also") continue;
      EXPECT_FALSE(germanWords.contains(word)) << "\"" << word << "\" in the help of " << command << ":\n"
                                          << shown.standardOutput;
    }
  }
  const testing::CommandRun refused = run({"image", test, "--diagram", "nonsense", "-o", "x.png", "--language", "en"});
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.standardError.find("not \"nonsense\""), std::string::npos) << refused.standardError;
}

// The numbers of a text, in order of size: a PDF's text comes in the order its
// words are laid out, which the longer or shorter words of a language change.
std::vector<double> sortedNumbers(const std::string& text) {
  std::vector<double> numbers;
  const std::vector<std::string> rows = rowsOf(text);
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (const PlacedNumber& number : numbersOf(rows, row)) numbers.push_back(std::stod(number.text));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The test record with its spread page and the Couder mask, in English: no
// German word in their text or in their document information (title,
// subject), and the numbers of the German documents.
TEST(EnglishRoad, TestRecordAndMaskInEnglish) {
  const std::set<std::string> german = germanOnlyWords();
  testing::TemporaryDirectory directory;
  std::string test = readFileBytes(sourceDirectory + "/daten/S200F6.dat");
  test.replace(0, test.find('"', 1) + 1, "\"M200\"");
  {
    std::ofstream(directory / "M200.dat", std::ios::binary) << test;
    std::ofstream(directory / "M200.ein", std::ios::binary) << readFileBytes(sourceDirectory + "/daten/S200F6.ein");
  }
  const auto document = [&](const std::string& language, std::vector<std::string> arguments) {
    const std::filesystem::path pdf = directory / (language + ".pdf");
    arguments.insert(arguments.begin(), LUMARET_BINARY);
    arguments.insert(arguments.end(), {"-o", pdf.string(), "--clock", "2026-12-24 18:30:00", "--language", language});
    const testing::CommandRun run = testing::runCommand(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    return testing::pdfText(pdf);
  };
  // The "Title:" and "Subject:" lines of pdfinfo for the document last made in `language`.
  const auto information = [&](const std::string& language) {
    std::istringstream info(testing::toolOutput({"pdfinfo", (directory / (language + ".pdf")).string()}));
    std::string lines;
    for (std::string line; std::getline(info, line);) {
      if (line.starts_with("Title:") || line.starts_with("Subject:")) lines += line + "\n";
    }
    return lines;
  };
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"protokoll", (directory / "M200.dat").string()},
        std::vector<std::string>{"maske", "--oeffnung", "200", "--brennweite", "1200", "--zonen", "6"},
        std::vector<std::string>{"maske", "--oeffnung", "400", "--brennweite", "1600", "--zonen", "8"}}) {
    const std::string germanText = document("de", command);
    const std::string englishText = document("en", command);
    ASSERT_FALSE(englishText.empty());
    for (const std::string& word : wordsOf(englishText)) {
      EXPECT_FALSE(german.contains(word)) << "\"" << word << "\" in the English " << command[0];
    }
    const std::string englishInformation = information("en");
    EXPECT_NE(englishInformation.find("Title:"), std::string::npos) << command[0];
    EXPECT_NE(englishInformation, information("de")) << command[0];
    for (const std::string& word : wordsOf(englishInformation)) {
      EXPECT_FALSE(german.contains(word)) << "\"" << word << "\" in the English " << command[0] << "'s information:\n"
                                          << englishInformation;
    }
    EXPECT_EQ(sortedNumbers(englishText), sortedNumbers(germanText)) << command[0] << " " << command.back();
  }
}

// The samples with remarks of no language, in a directory of their own, and
// one test with five passes on its diameter, which gives a bootstrap.
struct BatchSamples {
  testing::TemporaryDirectory directory;
  BatchSamples() {
    for (const std::string name : {"S150F8", "S200F6", "S300F5"}) {
      std::string test = readFileBytes(sourceDirectory + "/daten/" + name + ".dat");
      test.replace(0, test.find('"', 1) + 1, "\"" + name + "\"");
      write(name + ".dat", test);
      write(name + ".ein", readFileBytes(sourceDirectory + "/daten/" + name + ".ein"));
    }
    // S200F6's four passes (two on each diameter) on one diameter, and a
    // fifth: the zone means of the .dat, but zone 7's, which five readings
    // give only as 6.452.
    std::string test = readFileBytes(directory / "S200F6.dat");
    test.replace(test.find("\n6.4525\r"), 8, "\n6.452\r");
    write("B5.dat", test);
    std::istringstream in(readFileBytes(sourceDirectory + "/daten/S200F6.ein"));
    std::string readings;
    for (std::string line; std::getline(in, line);) {
      if (line.ends_with('\r')) line.pop_back();
      if (line.starts_with("durchmesser")) line = "durchmesser 1";
      if (line.starts_with("messungen")) line = "messungen 5";
      if (line == "ende") continue;
      if (line.starts_with("messwert")) {
        // "messwert D M ZONE VALUE": pass 2 (D - 1) + M of the one diameter.
        const int pass = 2 * (line[9] - '1') + (line[11] - '0');
        line = "messwert 1 " + std::to_string(pass) + line.substr(12);
      }
      readings += line + "\n";
    }
    const std::array<const char*, 7> fifth{"278", "327.5", "386.25", "446.5", "505.25", "570.75", "645"};
    for (std::size_t zone = 0; zone < fifth.size(); ++zone) {
      readings += "messwert 1 5 " + std::to_string(zone + 1) + " " + fifth[zone] + "\n";
    }
    write("B5.ein", readings + "ende\n");
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(directory / name, std::ios::binary) << bytes;
  }
};

// German rows of the batch text whose numbers stand in a sentence.
bool batchNumbersMoveWithWords(const std::string& germanRow) {
  return holdsAny(germanRow, {"Zonen, ", "Ziehungen, Startwert", "Hinweis: ", "% von K", "Couder-Maske:",
                              "gleicher Fläche", "?", "Hm = ("});
}

// Every batch command's text on the samples, in English: no German word, and
// every number of the German text (in its column, but where a sentence holds
// it); in the pseudo-language no letter outside the marks but the files' names.
TEST(EnglishRoad, BatchTextInEnglishWithTheGermanNumbers) {
  const std::set<std::string> german = germanOnlyWords();
  const std::set<std::string> named = {"S150F8", "S200F6", "S300F5", "B5", "dat", "Lumaret"};
  const BatchSamples samples;
  const std::regex marked(R"(\[\[[^]*?\]\])");
  const std::vector<std::vector<std::string>> commands{
      {"bericht", "S300F5.dat", "--clock", "2026-12-24 18:30:00"},
      {"bericht", "S300F5.dat", "--breit", "--clock", "2026-12-24 18:30:00"},
      {"uebersicht", "S150F8.dat", "S200F6.dat", "S300F5.dat"},
      {"streuung", "S150F8.dat", "S200F6.dat", "--ziehungen", "300"},
      {"streuung", "B5.dat", "--ziehungen", "300"},
      {"figur", "S200F6.dat", "S150F8.dat"},
      {"verlauf", "S150F8.dat", "S200F6.dat", "S300F5.dat"},
      {"maske", "--oeffnung", "200", "--brennweite", "1200", "--zonen", "6"},
  };
  for (const std::vector<std::string>& command : commands) {
    const auto run = [&](const std::string& language) {
      std::vector<std::string> arguments{LUMARET_BINARY};
      arguments.insert(arguments.end(), command.begin(), command.end());
      arguments.insert(arguments.end(), {"--language", language});
      const testing::CommandRun done = testing::runCommand(arguments, samples.directory.path());
      EXPECT_EQ(done.exitStatus, 0) << command[0] << " " << language << ": " << done.standardError;
      EXPECT_EQ(done.standardError, "") << command[0] << " " << language;
      return done.standardOutput;
    };
    const std::string germanText = run("de");
    const std::string englishText = run("en");
    const std::string pseudoText = run("qps");
    const std::string what = command[0] + " " + command[1];
    ASSERT_FALSE(englishText.empty()) << what;
    for (const std::string& word : wordsOf(englishText)) {
      EXPECT_FALSE(german.contains(word)) << "\"" << word << "\" in " << what << ":\n" << englishText;
    }
    const std::vector<std::string> germanRows = rowsOf(germanText);
    const std::vector<std::string> englishRows = rowsOf(englishText);
    ASSERT_EQ(englishRows.size(), germanRows.size()) << what << ":\n" << englishText;
    for (std::size_t row = 0; row < germanRows.size(); ++row) {
      const std::string where = what + ":\n  " + germanRows[row] + "\n  " + englishRows[row];
      expectNumbersOfTheGermanRow(germanRows[row], englishRows[row], batchNumbersMoveWithWords(germanRows[row]),
                                  where);
    }
    for (const std::string& word : wordsOf(std::regex_replace(pseudoText, marked, " "))) {
      EXPECT_TRUE(named.contains(word)) << "\"" << word << "\" escapes the catalogue in " << what << ":\n"
                                        << pseudoText;
    }
  }
}

}  // namespace
}  // namespace lumaret
