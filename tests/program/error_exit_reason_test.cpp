// The error exit says what went wrong: the info screen shows the reason below
// its last separator line, and standard error gets the same line. Both are the
// screen's German text whatever the locale.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

// Three zones of a 200 mm mirror with R = 10 mm, as only a file can bring it.
const std::string divergentTest =
    "\"Divergent\",200,10,3,1000,3.4,\"fest\"\r\n20\r\n"
    "50\r\n35\r\n2\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
    "80\r\n65\r\n4\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
    "100\r\n90\r\n3\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";

TEST(ErrorExitReason, TheInfoScreenAndStandardErrorNameTheErrorAndWhatItConcerns) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> args;
    std::map<std::string, std::string> dataFiles;
    // The reason, with "DATA" for the data directory.
    std::string reason;
  };
  const MessagesLocale english("C");
  const std::map<std::string, std::string> sample{{"SAMPLE.DAT", fixture("shell_sample.dat")}};
  const Case cases[] = {
      {"a load of a missing file", toMainMenu + "1NOPE\n", {}, sample,
       "ERROR: Datei nicht gefunden (Fehler 53) DATA\\NOPE.dat"},
      {"a printout the printer refuses", toMainMenu + "1SAMPLE\n" + "69", {"--printer", "|false"}, sample,
       "ERROR: Geräte-E/A-Fehler (Fehler 57) |false"},
      {"a listing of a directory without tests", toMainMenu + "4", {}, {{"notes.txt", ""}},
       "ERROR: Datei nicht gefunden (Fehler 53) DATA\\*.dat"},
      {"a load of a zone count the record cannot hold", toMainMenu + "1ZONEN\n", {},
       {{"ZONEN.DAT", "\"x\",150,2400,25,1200,5.4,\"fest\"\r\n0\r\n"}},
       "ERROR: Zonenzahl 25 nicht zwischen 1 und 20"},
      // R far too small for the zones: every balancing step overshoots more.
      {"a load whose balancing of c1 does not converge", toMainMenu + "1DIVERGENT\n", {},
       {{"DIVERGENT.DAT", divergentTest}},
       "ERROR: c1-Abgleich konvergiert nicht (Fehler 6)"},
  };
  for (const Case& test : cases) {
    ProgramInput input{.keys = test.keys + "x", .args = test.args};
    input.dataFiles = test.dataFiles;
    const ProgramRun run = runProgram(input);
    const auto info = std::find_if(run.screens.begin(), run.screens.end(), isInfoScreen);
    ASSERT_NE(info, run.screens.end()) << test.what << run.describe();
    ASSERT_NE(info + 1, run.screens.end());

    std::string reason = test.reason;
    if (const std::size_t data = reason.find("DATA"); data != std::string::npos) {
      reason.replace(data, 4, run.dataDirectory.string());
    }
    EXPECT_EQ(infoScreenReason(*info), reason) << test.what;
    EXPECT_EQ(run.standardError, "lumaret: " + reason + "\n") << test.what;
    EXPECT_TRUE(isMainMenu(*(info + 1))) << test.what;
  }
}

TEST(ErrorExitReason, AnErrorExitEnteredToLeaveAnEntryShowsNoReason) {
  // An empty name at the load is the way to leave it.
  const ProgramRun run = runProgram({.keys = toMainMenu + "1\n" + "x", .dataFiles = {{"A.DAT", ""}}});
  const auto info = std::find_if(run.screens.begin(), run.screens.end(), isInfoScreen);
  ASSERT_NE(info, run.screens.end()) << run.describe();
  EXPECT_EQ(infoScreenReason(*info), "");
  EXPECT_EQ(run.standardError, "");
}

}  // namespace
}  // namespace lumaret
