// The monkey test: the real program, headless, driven by long random key
// sequences — menu keys, digits, letters, cursor and function keys, line
// entries with numbers, empty lines and garbage, now and then a whole data
// entry, a load or a save. Whatever it is sent, the program must end only by
// the script running out or by a quit, never by a crash, a sanitizer report or
// a hang, and every data file it leaves must be whole.
//
// The runs are reproducible from their seeds. LUMARET_MONKEY_SEED=N runs one
// more run with seed N; LUMARET_MONKEY_KEYS=N sets the keys of each run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/shell_support.h"
#include "support/shell_support.h"

namespace lumaret {
namespace {

using testing::ProgramInput;
using testing::ProgramRun;
using testing::runProgram;
using testing::rowsFrom;
using testing::screenRows;
using testing::separator;
using testing::infoScreenRows;
using testing::isMainMenu;
using testing::isEvaluationMenu;

constexpr std::size_t defaultKeysPerRun = 4000;
constexpr int exitNormal = 0;
constexpr int exitScriptUsedUp = 3;

std::size_t keysPerRun() {
  const char* keys = std::getenv("LUMARET_MONKEY_KEYS");
  return keys ? std::strtoul(keys, nullptr, 10) : defaultKeysPerRun;
}

// A whole data entry that the dialog accepts: three zones, one reading each.
const std::string validDataEntry =
    "2Affe\nn\n200\n1000\n3\n0\n40\n70\n100\n1\n1\n1\n12.1\n12.6\n13.4\n";

// Answers typed at line entries: the light source, the limits of the dialogs,
// signs, exponents, overflow, and what line entry must refuse.
const std::array<const char*, 36> typedNumbers = {
    "j", "n", "J", "N",
    "0",   "1",    "2",    "3",     "5",     "6",    "12",   "13",   "20",     "21",   "100",
    "200", "1000", "1001", "5000",  "5001",  "-1",   "-0",   ".5",   "-.05",   "1e3",  "1.5D-2",
    "2E2", "1e400", "abc", "1,2",   "\"a,b\"", "+7",  "7.",   "  4  ", "1e-400", "12.3456789"};

// Characters of garbage lines: letters, umlauts, signs. No "/", "\" or ".",
// so that no typed path leads out of the run's own directories.
const std::string garbageCharacters = "abcdefghiklmoprstuvwxyzABCDEFGHIKLMOPRSTUVWXYZ0123456789 ,;-+*#!?\"'()";
const std::array<const char*, 6> umlauts = {"ä", "ö", "ü", "ß", "µ", "Ä"};

const std::array<const char*, 21> specialKeys = {
    "{UP}", "{DOWN}", "{LEFT}", "{RIGHT}", "{HOME}", "{END}", "{PGUP}", "{PGDN}", "{INS}", "{DEL}", "{F1}",
    "{F2}", "{F5}",   "{F10}",  "{ESC}",   "{BS}",   "{TAB}", "{ENTER}", "{#0}",  "{#255}", "{#7}"};

// One random key sequence, as a key script, and the number of keys in it.
struct MonkeyScript {
  std::string text;
  std::size_t keys = 0;
};

class MonkeyKeys {
 public:
  explicit MonkeyKeys(std::uint32_t seed) : random_(seed) {}

  MonkeyScript make(std::size_t keyCount) {
    // Title screen, then the data directory of pfad.txt kept: a typed path at
    // the first start that does not exist would end the program (as it should).
    add("\n\n", 2);
    while (script_.keys < keyCount) addPiece();
    return script_;
  }

 private:
  void add(const std::string& text, std::size_t keys) {
    script_.text += text;
    script_.keys += keys;
  }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void addPiece() {
    const int choice = below(1000);
    if (choice < 300) {
      add(std::string(1, static_cast<char>('0' + below(10))), 1);  // menu keys
    } else if (choice < 380) {
      const std::string letters = "abcdefghiklmnoprstuvwxyzABCDEFGHIKLMNOPRSTUVWXYZ ";
      add(std::string(1, letters[below(static_cast<int>(letters.size()))]), 1);
    } else if (choice < 480) {
      add(specialKeys[below(specialKeys.size())], 1);
    } else if (choice < 500) {
      add("°", 1);  // the wavefront graph
    } else if (choice < 580) {
      add("\n", 1);
    } else if (choice < 800) {
      const std::string number = typedNumbers[below(typedNumbers.size())];
      add(number + "\n", number.size() + 1);
    } else if (choice < 860) {
      addGarbageLine();
    } else if (choice < 880) {
      add(validDataEntry, validDataEntry.size());
    } else if (choice < 920) {
      const std::array<const char*, 4> names = {"1S150F8\n", "1s200f6\n", "1S300F5\n", "1MONKEY\n"};
      const std::string load = names[below(names.size())];
      add(load, load.size());
    } else if (choice < 940) {
      add("3MONKEY\n", 8);
    } else if (choice < 990) {
      add("6", 1);  // into the evaluation menu, where the diagrams are
    } else if (choice < 998) {
      add("qn", 2);  // the quit confirmation answered no
    } else {
      // A quit: at the confirmation it ends the run, in a key wait Q alone does.
      const bool confirmed = below(4) == 0;
      add(confirmed ? "qj" : "q", confirmed ? 2 : 1);
    }
  }

  void addGarbageLine() {
    const int length = below(40);
    std::string line;
    std::size_t keys = 0;
    for (int i = 0; i < length; ++i, ++keys) {
      if (below(10) == 0) {
        line += umlauts[below(umlauts.size())];
      } else {
        line += garbageCharacters[below(static_cast<int>(garbageCharacters.size()))];
      }
    }
    add(line + "\n", keys + 1);
  }

  std::mt19937 random_;
  MonkeyScript script_;
};

const std::vector<std::string> sampleNames = {"S150F8.dat", "S200F6.dat", "S300F5.dat"};

ProgramInput monkeyInput(const MonkeyScript& script, bool screens) {
  ProgramInput input;
  input.keys = script.text;
  input.screens = screens;
  input.timeLimit = std::chrono::seconds(120);
  for (const std::string& name : sampleNames) {
    input.dataFiles[name] = testing::readFileBytes(std::filesystem::path(LUMARET_SOURCE_DIR) / "daten" / name);
  }
  return input;
}

std::vector<std::string> crlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  if (start != bytes.size()) lines.push_back(bytes.substr(start));  // an unfinished last line
  return lines;
}

// A data file is whole when it holds the 2 + 13 × n lines its zone count asks
// for, each ended by 13 10.
::testing::AssertionResult isWholeDataFile(const std::string& bytes) {
  if (bytes.size() < 2 || bytes.substr(bytes.size() - 2) != "\r\n") {
    return ::testing::AssertionFailure() << "does not end with 13 10";
  }
  const std::vector<std::string> lines = crlfLines(bytes);
  // The zone count is the fourth item of the header, after the quoted remark.
  const std::string& header = lines.front();
  std::size_t at = header.find('"', 1);
  for (int comma = 0; comma < 3 && at != std::string::npos; ++comma) at = header.find(',', at + 1);
  if (at == std::string::npos) return ::testing::AssertionFailure() << "header without a zone count";
  const int zones = std::atoi(header.c_str() + at + 1);
  const std::size_t expected = 2 + 13 * static_cast<std::size_t>(zones);
  if (lines.size() != expected) {
    return ::testing::AssertionFailure() << lines.size() << " lines for " << zones << " zones";
  }
  return ::testing::AssertionSuccess();
}

// What every monkey run must show, whatever it was sent.
void checkRun(const ProgramRun& run, const MonkeyScript& script, std::uint32_t seed) {
  std::cout << "monkey seed " << seed << ": " << script.keys << " keys sent, ended by "
            << (run.exitStatus == exitScriptUsedUp ? "the script running out"
                : run.exitStatus == exitNormal     ? "a quit"
                                                   : "something else")
            << "\n";
  ASSERT_FALSE(run.timedOut) << "seed " << seed << " hangs\n" << run.describe();
  ASSERT_EQ(run.signal, 0) << "seed " << seed << "\n" << run.describe();
  EXPECT_TRUE(run.exitStatus == exitNormal || run.exitStatus == exitScriptUsedUp)
      << "seed " << seed << "\n" << run.describe();
  EXPECT_TRUE(testing::onlyErrorExitReports(run.standardError)) << "seed " << seed << "\n" << run.standardError;

  for (const auto& entry : std::filesystem::directory_iterator(run.dataDirectory)) {
    const std::string name = entry.path().filename().string();
    if (name == "pfad.txt") continue;
    std::string extension = entry.path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    EXPECT_TRUE(extension == ".dat" || extension == ".ein") << "seed " << seed << ": a stray file " << name;
    if (extension == ".dat") {
      EXPECT_TRUE(isWholeDataFile(testing::readFileBytes(entry.path()))) << "seed " << seed << ": " << name;
    }
    // A file of single readings is whole and stands beside its data file.
    if (extension == ".ein") {
      const std::string bytes = testing::readFileBytes(entry.path());
      EXPECT_TRUE(bytes.find("\r\nlumaret-einzelwerte 1\r\n") != std::string::npos && bytes.ends_with("\r\nende\r\n"))
          << "seed " << seed << ": " << name;
      std::filesystem::path data = entry.path();
      data.replace_extension(".dat");
      EXPECT_TRUE(std::filesystem::exists(data)) << "seed " << seed << ": " << name << " without its data file";
    }
  }
}

TEST(ReliabilityMonkey, randomKeysNeverCrashHangOrBreakAFile) {
  std::vector<std::uint32_t> seeds = {1, 2, 3, 4, 5, 6};
  if (const char* extra = std::getenv("LUMARET_MONKEY_SEED")) {
    seeds.push_back(static_cast<std::uint32_t>(std::strtoul(extra, nullptr, 10)));
  }
  std::size_t keysSent = 0;
  for (const std::uint32_t seed : seeds) {
    const MonkeyScript script = MonkeyKeys(seed).make(keysPerRun());
    const ProgramRun run = runProgram(monkeyInput(script, false));
    checkRun(run, script, seed);
    keysSent += script.keys;
  }
  std::cout << "monkey: " << seeds.size() << " runs, " << keysSent << " keys sent\n";
}

// What every screen of the program shows whole, whatever keys led to it: the
// two menus and the info screen from their first row, a graph with text only
// in its legend rows and its zone table, and any separator 76 stars long. A
// screen drawn half, over the remains of another, scrolled where it must not
// or in the wrong place breaks one of these.
::testing::AssertionResult isWellFormedScreen(const std::string& dump) {
  const std::vector<std::string> rows = screenRows(dump);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].empty() && rows[i].find_first_not_of('*') == std::string::npos && rows[i] != separator) {
      return ::testing::AssertionFailure() << "row " << i + 1 << " holds " << rows[i].size() << " stars";
    }
  }
  const std::string& title = rows[1];
  if (title.starts_with("    Menü 1") && !isMainMenu(dump)) return ::testing::AssertionFailure() << "a broken main menu";
  if (title.starts_with("    Menü 2") && !isEvaluationMenu(dump)) {
    return ::testing::AssertionFailure() << "a broken evaluation menu";
  }
  if (title == "Lumaret 7.42" && rowsFrom(dump, 1, infoScreenRows.size()) != infoScreenRows) {
    return ::testing::AssertionFailure() << "a broken info screen";
  }
  if (title.starts_with("  Blau: ")) {
    for (std::size_t row = 1; row <= rows.size(); ++row) {
      const bool textRow = (row >= 2 && row <= 4) || (row >= 26 && row <= 28);
      if (!textRow && !rows[row - 1].empty()) {
        return ::testing::AssertionFailure() << "a graph with text in row " << row << ": " << rows[row - 1];
      }
      if (row >= 26 && row <= 28 && rows[row - 1].empty()) {
        return ::testing::AssertionFailure() << "a graph without row " << row << " of its zone table";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// With screen dumps: every screen of a long random run is well formed (above),
// each of its 30 rows at most 80 characters of text.
TEST(ReliabilityMonkey, everyScreenOfARandomRunIsWellFormed) {
  const std::uint32_t seed = 100;
  const MonkeyScript script = MonkeyKeys(seed).make(1500);
  const ProgramRun run = runProgram(monkeyInput(script, true));
  checkRun(run, script, seed);
  ASSERT_GT(run.screens.size(), 100u);
  std::size_t menus = 0;
  std::size_t graphs = 0;
  for (std::size_t i = 0; i < run.screens.size(); ++i) {
    const std::string& screen = run.screens[i];
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 30) << "screen " << i + 1;
    for (const std::string& row : screenRows(screen)) {
      std::size_t characters = 0;
      for (unsigned char c : row) characters += (c & 0xC0) != 0x80;  // UTF-8 lead bytes
      EXPECT_LE(characters, 80u) << "screen " << i + 1 << ": " << row;
    }
    EXPECT_TRUE(isWellFormedScreen(screen)) << "screen " << i + 1 << "\n" << screen;
    menus += isMainMenu(screen) || isEvaluationMenu(screen);
    graphs += screen.find("\n  Blau: ") != std::string::npos;
  }
  // The run reaches the screens the checks are about.
  EXPECT_GT(menus, 100u);
  EXPECT_GT(graphs, 10u);
}

}  // namespace
}  // namespace lumaret
