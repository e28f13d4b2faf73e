// The help screen: F1 and "?" at every key wait (the menus, the diagrams, the
// title screen, the report pages, the file list, the info screen, the j/n
// questions) and F1 in a line entry ("?" too where it is no input, in a number
// entry) show the keys of the screen in force, the unlisted ones included, and
// any key returns to that screen pixel for pixel as it was.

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

// A j/n question or a line entry, its help, and what it does afterwards.
struct AnswerHelpCase {
  const char* screen;
  const char* language;
  std::string keys;               // up to the question or into the entry
  const char* helpKey;            // "{F1}" or "?"
  std::vector<std::string> rows;  // texts the help shows
  std::string then;               // keys after the return from the help
  int exitStatus;                 // of the run with `then`
  std::string shown;              // on its last screen ("" when it has none)
};

// A test typed in and not saved: the load asks first.
const std::string unsavedTest = toMainMenu + "2T\nn\n200\n1600\n3\n10\n40\n70\n100\n" + "2\n1\n1\n20\n55\n110\n8";

TEST(HelpScreen, QuestionsAndLineEntriesShowTheirKeysAndGoOnAsTheyWere) {
  const std::string loaded = toMainMenu + "1S150F8\n";
  const AnswerHelpCase cases[] = {
      {"quit question", "de", toMainMenu + "q", "{F1}",
       {"Die Tasten der Frage vor dem Beenden:", "  J          beenden",
        "  N, andere  nicht beenden, weiter zur Info-Seite", "F1, ?      diese Hilfe"},
       "j", 0, ""},
      {"quit question, no", "de", toMainMenu + "q", "?", {"Die Tasten der Frage vor dem Beenden:"}, "n", 3,
       "Fehler und Wünsche"},
      {"unsaved question", "de", unsavedTest + "1", "{F1}",
       {"Die Tasten der Frage nach ungespeicherten Daten:", "  J          trotzdem, die Daten gehen verloren"}, "n",
       3, "(1) Daten einlesen"},
      {"number entry, part typed", "de", toMainMenu + "2T\nn\n15{LEFT}", "?",
       {"Die Tasten der Zahleneingabe:", "  0-9 . - E  eine Zahl wie 12.5, -3 oder 1.5E2", "  F1, ?      diese Hilfe"},
       "2\n", 3, "Öffnung? 125\n"},
      {"c1 entry", "de", loaded + "67-1.2{HOME}", "{F1}", {"Die Tasten der Zahleneingabe:"}, "{DEL}\n1", 3,
       "c1        1.20 [mm]"},
      {"text entry", "de", toMainMenu + "2ab{LEFT}", "{F1}",
       {"Die Tasten der Texteingabe:", "  Esc        die ganze Zeile löschen", "  F1         diese Hilfe"}, "X\n", 3,
       "Bemerkungen? aXb\n"},
      {"light source", "de", toMainMenu + "2T\n", "{F1}", {"Die Tasten der Texteingabe:"}, "n\n", 3,
       "Bewegte Lichtquelle j,n [n]? n\nÖffnung?"},
      {"quit question, English", "en", toMainMenu + "q", "{F1}",
       {"The keys of the quit question:", "  Y, J       quit", "  N, other   do not quit, on to the info page"}, "y", 0,
       ""},
      {"number entry, English", "en", toMainMenu + "2T\nn\n", "{F1}",
       {"The keys of the number entry:", "  Backspace  delete before the cursor", "  F1, ?      this help"}, "150\n", 3,
       "Aperture? 150\n"},
      {"text entry, English", "en", toMainMenu + "2", "{F1}", {"The keys of the text entry:", "  F1         this help"},
       "a\n", 3, "Remarks? a\n"},
  };
  for (const AnswerHelpCase& help : cases) {
    SCOPED_TRACE(std::string(help.screen) + " " + help.helpKey);
    ProgramInput input;
    input.dataFiles = {{"S150F8.dat", sampleFile("S150F8.dat")}, {"S150F8.ein", sampleFile("S150F8.ein")}};
    input.args = {"--language", help.language};
    input.keys = help.keys;
    const ProgramRun waiting = runProgram(input);
    input.keys = help.keys + help.helpKey + "{F2}";
    const ProgramRun helped = runProgram(input);
    input.keys += help.then;
    const ProgramRun answered = runProgram(input);
    ASSERT_EQ(waiting.exitStatus, 3) << waiting.describe();
    ASSERT_EQ(helped.exitStatus, 3) << helped.describe();
    // The help, the question or entry again, and the dump at the end.
    ASSERT_GE(helped.screens.size(), 3u);
    const std::size_t shown = helped.screens.size() - 3;
    EXPECT_TRUE(holds(helped.screens[shown], help.language == std::string("de") ? "    Hilfe       Lumaret"
                                                                                 : "    Help        Lumaret"))
        << helped.screens[shown];
    for (const std::string& row : help.rows) EXPECT_TRUE(holds(helped.screens[shown], row)) << row << "\n" << helped.screens[shown];
    // Back as it was, what was typed and the cursor's underline included.
    EXPECT_EQ(helped.screens[shown + 1], waiting.screens.back());
    EXPECT_EQ(helped.screenImage(shown + 1).rgb, waiting.screenImage(waiting.screens.size() - 1).rgb) << "pixel for pixel";
    EXPECT_EQ(helped.screens.back(), waiting.screens.back());
    // And it takes its answer as it would have without the help.
    ASSERT_EQ(answered.exitStatus, help.exitStatus) << answered.describe();
    if (!help.shown.empty()) {
      EXPECT_TRUE(holds(answered.screens.back(), help.shown)) << answered.screens.back();
    }
  }
}

TEST(HelpScreen, aQuestionMarkInATextEntryIsTyped) {
  const ProgramRun run = runProgram({.keys = toMainMenu + "2a?b\n"});
  ASSERT_EQ(run.exitStatus, 3) << run.describe();
  EXPECT_TRUE(holds(run.screens.back(), "Bemerkungen? a?b\n")) << run.screens.back();
  for (const std::string& screen : run.screens) EXPECT_FALSE(holds(screen, "Hilfe")) << screen;
}

}  // namespace
}  // namespace lumaret
