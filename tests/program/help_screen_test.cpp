// The help screen: F1 and "?" at every key wait (the menus, the diagrams, the
// title screen, the report pages, the file list, the info screen) show the
// keys of the screen in force, the unlisted ones included, and any key
// returns to that screen pixel for pixel as it was.

#include <gtest/gtest.h>

#include <string>

#include "support/shell_support.h"

namespace lumaret {
namespace {

using namespace testing;

std::string sampleFile(const char* name) {
  return readFileBytes(std::filesystem::path(LUMARET_SOURCE_DIR) / "daten" / name);
}

bool holds(const std::string& dump, const std::string& text) { return dump.find(text) != std::string::npos; }

struct HelpCase {
  const char* screen;
  std::string keys;       // up to the screen, which waits for its next key
  const char* helpKey;    // "{F1}" or "?"
  std::vector<std::string> rows;  // texts the help shows
};

TEST(HelpScreen, ShowsTheKeysOfTheScreenAndReturnsToItAsItWas) {
  const std::string loaded = toMainMenu + "1S150F8\n";
  const HelpCase cases[] = {
      {"Menü 1", toMainMenu, "{F1}", {"Die Tasten von Menü 1:", "(4)        Files", "F1, ?      diese Hilfe"}},
      {"Menü 1", toMainMenu, "?", {"(Q)        Beenden"}},
      {"Menü 2", loaded + "6", "{F1}",
       {"Die Tasten von Menü 2:", "(9)        Drucken", "°, ^, `    Wellenfront und Referenzparabel",
        "E          einzelne Messwerte ansehen, einen korrigieren"}},
      {"intercept diagram", loaded + "63{UP}", "{F1}",
       {"Die Tasten der Diagramme:", "↑ ↓        c1 um 0,01 mm ändern", "jede andere zurück zu Menü 2"}},
      {"wavefront diagram", loaded + "6°", "?", {"Die Tasten der Diagramme:"}},
      {"wavefront error diagram", loaded + "66", "{F1}", {"Die Tasten der Wellenfrontstörung:", "Q          beenden"}},
      {"title screen", "", "{F1}",
       {"Die Tasten des Titelbildes:", "Q          beenden", "jede andere weiter zum Datenpfad"}},
      {"file list", toMainMenu + "4", "?", {"Die Tasten der Dateiliste:", "jede andere zurück zu Menü 1"}},
      {"report, first page", toMainMenu + "1S200F6\n61", "{F1}",
       {"Die Tasten des Berichts:", "jede andere weiter zur zweiten Seite"}},
      {"report, last page", toMainMenu + "1S200F6\n61x", "?", {"jede andere zurück zu Menü 2"}},
      {"knife-edge view", loaded + "6s", "{F1}",
       {"Die Tasten des Schattenbildes:", "← →        Messer um 0,002 mm seitlich"}},
      {"figuring screen", loaded + "6k", "?", {"Die Tasten der Figur:"}},
      {"info screen", toMainMenu + "qn", "{F1}", {"Die Tasten der Info-Seite:", "jede andere weiter zu Menü 1"}},
  };
  for (const HelpCase& help : cases) {
    SCOPED_TRACE(std::string(help.screen) + " " + help.helpKey);
    ProgramInput input;
    input.dataFiles = {{"S150F8.dat", sampleFile("S150F8.dat")},
                       {"S150F8.ein", sampleFile("S150F8.ein")},
                       {"S200F6.dat", sampleFile("S200F6.dat")}};
    input.keys = help.keys + help.helpKey + "q";
    const ProgramRun run = runProgram(input);
    ASSERT_EQ(run.exitStatus, 3) << run.describe();
    // The screen, its help, the screen again, and the dump at the end.
    ASSERT_GE(run.screens.size(), 4u);
    const std::size_t before = run.screens.size() - 4;
    const std::string& shown = run.screens[before + 1];
    EXPECT_TRUE(holds(shown, "    Hilfe       Lumaret")) << shown;
    for (const std::string& row : help.rows) EXPECT_TRUE(holds(shown, row)) << row << "\n" << shown;
    EXPECT_EQ(run.screens[before + 2], run.screens[before]) << "the key after the help returns to the screen";
    EXPECT_EQ(run.screenImage(before + 2).rgb, run.screenImage(before).rgb) << "pixel for pixel";
  }
}

}  // namespace
}  // namespace lumaret
