// The restart point: pfad.txt, the directory prompt, the change to the data
// directory; fatal at the first start, the error exit after a no-data guard.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

bool showsRowStartingWith(const std::string& dump, const std::string& start) {
  const std::vector<std::string> rows = screenRows(dump);
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.starts_with(start); });
}

TEST(RestartPoint, EnterKeepsThePathOfPfadTxt) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "4x", .dataFiles = {{"KEEP.DAT", ""}}});
  ASSERT_EQ(run.screens.size(), 6u) << run.describe();
  EXPECT_EQ(screenRows(run.screens[1]), [&] {
    std::vector<std::string> rows = startPromptRows(run.dataDirectory.string());
    rows.resize(30);
    return rows;
  }());
  // The prompt texts in slot 1 (light blue), the separator in colour 2.
  EXPECT_EQ(glyphColour(run, 1, 1, 1), 2);
  EXPECT_EQ(glyphColour(run, 1, 2, 1), 9);
  const int answerRow = static_cast<int>(startPromptRows(run.dataDirectory.string()).size());
  EXPECT_EQ(glyphColour(run, 1, answerRow, 1), 9);
  EXPECT_TRUE(isMainMenu(run.screens[2]));
  EXPECT_TRUE(showsRowStartingWith(run.screens[3], "KEEP    .DAT")) << run.screens[3];
}

TEST(RestartPoint, ATypedPathReplacesIt) {
  OwnDirectory other;
  other.put("OTHER.DAT", "");
  const ProgramRun run = runProgram({.keys = "x" + other.path() + "\n4x", .dataFiles = {{"KEEP.DAT", ""}}});
  ASSERT_EQ(run.screens.size(), 6u) << run.describe();
  EXPECT_TRUE(isMainMenu(run.screens[2])) << run.screens[2];
  EXPECT_TRUE(showsRowStartingWith(run.screens[3], "OTHER   .DAT")) << run.screens[3];
  EXPECT_FALSE(showsRowStartingWith(run.screens[3], "KEEP")) << run.screens[3];
}

// pfad.txt in code page 437, as the program's files are, or in UTF-8, as an
// editor writes it: a data directory below /home/jörg works either way.
TEST(RestartPoint, PfadTxtIsReadInCodePage437OrInUtf8) {
  OwnDirectory home;
  const std::filesystem::path data = std::filesystem::path(home.path()) / "j\xc3\xb6rg" / "daten";
  std::filesystem::create_directories(data);
  std::ofstream(data / "SPIEGEL.DAT") << "";
  const std::string utf8 = data.string();
  const std::string cp437Path = cp437(utf8);
  ASSERT_NE(utf8, cp437Path);
  for (const std::string& path : {cp437Path, utf8}) {
    SCOPED_TRACE(path == utf8 ? "UTF-8" : "code page 437");
    const ProgramRun run = runProgram({.keys = toMainMenu + "4x", .pathFile = "\"" + path + "\"\r\n"});
    ASSERT_EQ(run.exitStatus, 3) << run.describe();
    ASSERT_GE(run.screens.size(), 4u);
    EXPECT_TRUE(showsRowStartingWith(run.screens[3], "SPIEGEL .DAT")) << run.screens[3];
  }
}

TEST(RestartPoint, EitherEncodingIsTakenAsTheUserMeantIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/daten", "/daten"},                                  // ASCII: the same either way
      {"/home/j\xc3\xb6rg", "/home/j\x94rg"},                // UTF-8 with characters of the code page
      {"/home/j\x94rg", "/home/j\x94rg"},                    // code page 437 already: not UTF-8
      {"/home/\xc5\x82\xc3\xb3" "d\xc5\xba", "/home/\xc5\x82\xc3\xb3" "d\xc5\xba"},  // "łódź": not in the code page
      {"/x\xc3", "/x\xc3"},                                  // a UTF-8 sequence cut off
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(cp437FromEitherEncoding(text), expected) << text;
}

// Before the main menu is reached a failure ends the program with the fatal
// error report naming the error.
TEST(RestartPoint, FailuresAtTheFirstStartAreFatal) {
  struct Case {
    const char* what;
    std::optional<std::string> pathFile;
    std::string keys;
    std::string message;
  };
  const Case cases[] = {
      {"directory of pfad.txt missing", "\"/keiner/da\"\r\n", toMainMenu, "Pfad nicht gefunden"},
      {"typed directory missing", {}, "x/keiner/da\n", "Pfad nicht gefunden"},
      {"pfad.txt without an item", "", toMainMenu, "Eingabe nach Dateiende"},
  };
  for (const Case& test : cases) {
    const ProgramRun run = runProgram({.keys = test.keys, .pathFile = test.pathFile});
    EXPECT_EQ(run.exitStatus, 1) << test.what << ": " << run.describe();
    EXPECT_NE(run.standardError.find(test.message), std::string::npos) << test.what << ": " << run.describe();
    ASSERT_FALSE(run.screens.empty()) << test.what;
    EXPECT_NE(run.screens.back().find(test.message), std::string::npos) << test.what;
  }
}

// The no-data guard of entry "(2)" of the evaluation menu leads back to the
// restart point, which reads pfad.txt in the current directory: the data
// directory since start-up.
TEST(RestartPoint, AfterTheNoDataGuardPfadTxtOfTheDataDirectoryIsInForce) {
  OwnDirectory other;
  other.put("OTHER.DAT", "");
  const std::string pathFile = "\"" + other.path() + "\"\r\n";
  const ProgramRun run = runProgram({.keys = toMainMenu + "62x\n4x", .dataFiles = {{"pfad.txt", pathFile}}});
  ASSERT_EQ(run.screens.size(), 10u) << run.describe();
  EXPECT_TRUE(isEvaluationMenu(run.screens[3]));
  const std::vector<std::string> rows = screenRows(run.screens[4]);
  const auto message = std::find(rows.begin(), rows.end(), "Keine sinnvollen Daten - bitte Daten eingeben!");
  ASSERT_NE(message, rows.end()) << run.screens[4];
  EXPECT_EQ(*(message + 1), " weiter mit beliebiger Taste");
  EXPECT_EQ(rowsFrom(run.screens[5], 1, startPromptRows(other.path()).size()), startPromptRows(other.path()));
  EXPECT_TRUE(isMainMenu(run.screens[6]));
  EXPECT_TRUE(showsRowStartingWith(run.screens[7], "OTHER   .DAT")) << run.screens[7];
}

TEST(RestartPoint, AfterTheNoDataGuardAMissingPfadTxtTakesTheErrorExit) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "62xx4x", .dataFiles = {{"KEEP.DAT", ""}}});
  ASSERT_EQ(run.screens.size(), 10u) << run.describe();
  EXPECT_TRUE(isInfoScreen(run.screens[5])) << run.screens[5];
  EXPECT_TRUE(isMainMenu(run.screens[6])) << run.screens[6];
  // The data directory kept its value.
  EXPECT_TRUE(showsRowStartingWith(run.screens[7], "KEEP    .DAT")) << run.screens[7];
}

// A pfad.txt that breaks off fails the restart, but leaves channel 3 free, so
// that the next restart reads the pfad.txt of another directory.
TEST(RestartPoint, APfadTxtThatBreaksOffDoesNotBlockTheNextRestart) {
  OwnDirectory named;
  OwnDirectory other;
  other.put("pfad.txt", "\"" + named.path() + "\"\r\n");
  const ProgramRun run = runProgram({.keys = toMainMenu + "62xx5" + other.path() + "\n62x",
                                     .dataFiles = {{"pfad.txt", ""}}});
  ASSERT_EQ(run.screens.size(), 13u) << run.describe();
  EXPECT_TRUE(isInfoScreen(run.screens[5])) << run.screens[5];
  const std::vector<std::string> prompt = startPromptRows(named.path());
  EXPECT_EQ(rowsFrom(run.screens[11], 1, prompt.size()), prompt) << run.screens[11];
}

TEST(RestartPoint, QAtTheNoDataGuardEndsTheProgram) {
  for (const char* key : {"Q", "q"}) {
    const ProgramRun run = runProgram({.keys = toMainMenu + "62" + key});
    EXPECT_EQ(run.exitStatus, 0) << key << ": " << run.describe();
    EXPECT_EQ(run.screens.size(), 6u) << key;
  }
}

}  // namespace
}  // namespace lumaret
