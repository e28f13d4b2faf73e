/*
 * Drives the console's line input through a fixture: keys are queued on its device first, then
 * inputNumber or inputText reads them up to Enter, and the tests compare the returned value with
 * the screen rows, cursor, beeps or pictures left behind. The keys must be queued before the call,
 * because the call itself consumes them. A refused line is followed by a message and a new prompt,
 * so several typed lines can be used up by one call. Later tests cover editing inside the line,
 * wrapping, scrolling and the cursor's underline.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/Console.h"
#include "base/Cp437.h"
#include "console/Device.h"
#include "support/console_support.h"

namespace lumaret {
namespace {

using testing::ConsoleFixture;
using testing::typeKeys;

// Kept as key texts so that they can stand in one list with typed characters; testing::keyOfText
// turns them back into keys when they are queued.
const std::string left = testing::keyText(Key::scan(ScanCode::left));
const std::string right = testing::keyText(Key::scan(ScanCode::right));
const std::string home = testing::keyText(Key::scan(ScanCode::home));
const std::string end = testing::keyText(Key::scan(ScanCode::end));
const std::string del = testing::keyText(Key::scan(ScanCode::del));

TEST(InputNumber, ReadsTheLineAndEndsIt) {
  ConsoleFixture fixture;
  typeKeys(fixture.device(), " -12.5 \r");
  EXPECT_EQ(fixture.console().inputNumber("Zahl"), -12.5);
  // Two blanks follow the question mark: one belongs to the prompt, the other was typed and is
  // echoed although the number ignores it. The blank typed at the end does not show, as row()
  // gives the text without trailing blanks.
  EXPECT_EQ(fixture.row(1), "Zahl?  -12.5");
  EXPECT_EQ(fixture.console().cursorRow(), 2);
  EXPECT_EQ(fixture.console().cursorColumn(), 1);
}

TEST(InputNumber, RefusesLettersCommasAndOverflowThenTakesAnEmptyLineAsZero) {
  ConsoleFixture fixture;
  // Four lines are queued: three are refused and the empty fourth gives 0. The overflow adds a
  // line of its own before the usual message, so the rows used are 2 + 2 + 3 + 1 = 8 and the
  // cursor ends on row 9.
  typeKeys(fixture.device(), "abc\r1,2\r1e400\r\r");
  EXPECT_EQ(fixture.console().inputNumber(""), 0);
  const std::string expected[] = {
      "? abc", "Korrigieren Sie die Eingabe", "? 1,2", "Korrigieren Sie die Eingabe",
      "? 1e400", cp437("Überlauf"), "Korrigieren Sie die Eingabe", "?",
  };
  for (int row = 1; row <= 8; ++row) EXPECT_EQ(fixture.row(row), expected[row - 1]) << row;
  EXPECT_EQ(fixture.console().cursorRow(), 9);
}

TEST(InputText, TakesTheTrimmedLineOrTheQuotedText) {
  // Blanks around an unquoted text are dropped, those inside quotes are kept. A quote left open
  // runs to the end of the line, trailing blank included, and a quote that is not the first
  // character is ordinary text.
  const struct {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"  hallo welt  ", "hallo welt"},
      {"\"a, b \"", "a, b "},
      {"  \"quoted\"   ", "quoted"},
      {"\"offen, bis zum Ende ", "offen, bis zum Ende "},
      {"ab\"c", "ab\"c"},
      {"\"\"", ""},
  };
  for (const auto& [typed, expected] : cases) {
    ConsoleFixture fixture;
    typeKeys(fixture.device(), std::string(typed) + "\r");
    EXPECT_EQ(fixture.console().inputText("Name"), expected) << '"' << typed << '"';
    EXPECT_TRUE(fixture.device().keys.empty()) << "asked again for \"" << typed << '"';
  }
}

TEST(InputText, RefusesACommaOrASecondItem) {
  ConsoleFixture fixture;
  // The second line fails for the text after its closing quote, the third for the comma after it.
  // Three refusals of two rows each put the accepted "ok" on row 7.
  typeKeys(fixture.device(), "a,b\r\"a\" x\r\"a\",b\rok\r");
  EXPECT_EQ(fixture.console().inputText("Name"), "ok");
  const std::string expected[] = {
      "Name? a,b",     "Korrigieren Sie die Eingabe", "Name? \"a\" x",
      "Korrigieren Sie die Eingabe", "Name? \"a\",b", "Korrigieren Sie die Eingabe",
      "Name? ok",
  };
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(fixture.row(row), expected[row - 1]) << row;
}

TEST(LineEntry, EditingKeysChangeTheLineAndItsEcho) {
  // In the first case two steps left from the end of "abc" put the insertion point before "b", so
  // "X" gives "aXbc". In the third, Del removes "a", the step right passes "b" and the second Del
  // removes "c".
  const struct {
    std::vector<std::string> keys;
    const char* expected;
  } cases[] = {
      {{"a", "b", "c", left, left, "X"}, "aXbc"},
      {{"a", "b", home, "Y", end, "Z"}, "YabZ"},
      {{"a", "b", "c", "\b", "\b"}, "a"},
      {{"a", "b", "c", home, del, right, del}, "b"},
      {{"\b", del, left, right, "q"}, "q"},                  // nothing to delete or move over
      {{"a", "b", "\x1b", "c"}, "c"},                        // Esc clears the line
      {{"a", std::string("\t"), testing::keyText(Key::scan(ScanCode::f1)), testing::keyText(Key::scan(ScanCode::up)), "b"}, "ab"},  // ignored
      {{"1", cp437("ä"), cp437("µ"), std::string(1, '\xFF')}, "1\x84\xE6\xFF"},
  };
  for (const auto& [keys, expected] : cases) {
    ConsoleFixture fixture;
    for (const std::string& key : keys) fixture.device().keys.push_back(testing::keyOfText(key));
    fixture.device().keys.push_back(Key::typed('\r'));
    EXPECT_EQ(fixture.console().inputText(""), expected);
    // The echo is checked as well as the result, since an edit could change the line and leave the
    // old characters on the screen.
    EXPECT_EQ(fixture.row(1), std::string("? ") + expected);
  }
}

TEST(LineEntry, ShortenedLineLeavesNoCharactersBehind) {
  ConsoleFixture fixture;
  // Three backspaces leave "abc", and Home with Del then leaves "bc". The cells that held the
  // other four characters must be blank again, or row 1 would show the remains.
  typeKeys(fixture.device(), "abcdef\b\b\b");
  fixture.device().keys.push_back(testing::keyOfText(home));
  fixture.device().keys.push_back(testing::keyOfText(del));
  typeKeys(fixture.device(), "\r");
  EXPECT_EQ(fixture.console().inputText("P"), "bc");
  EXPECT_EQ(fixture.row(1), "P? bc");
}

TEST(LineEntry, LineIsCappedAt255CharactersWithABeep) {
  ConsoleFixture fixture;
  typeKeys(fixture.device(), std::string(260, '7') + "\r");
  const std::string line = fixture.console().inputText("");
  EXPECT_EQ(line, std::string(255, '7'));
  // Keys 256 to 260 are dropped with one beep apiece; the Enter after them is still taken.
  EXPECT_EQ(fixture.device().beeps, 5);
  // "? " and 255 characters take 257 cells: three full rows and 17 on the fourth.
  EXPECT_EQ(fixture.row(4), std::string(17, '7'));
  EXPECT_EQ(fixture.console().cursorRow(), 5);
}

TEST(LineEntry, EchoWrapsAndScrollsAndIsEditedInPlace) {
  ConsoleFixture fixture;
  Console& console = fixture.console();
  console.locate(30, 1);
  // Row 30 holds a marker that must survive, because scrolling moves only the rows above it.
  console.printText(Channel::screen, "foot");
  console.locate(29, 1);
  // Given a line of 100 characters typed on row 29, when a character is put in
  // front of it, then the echo shifts across the row break without scrolling again.
  std::string typed(100, 'x');
  for (int i = 0; i < 100; ++i) typed[i] = static_cast<char>('a' + i % 26);
  typeKeys(fixture.device(), typed);
  fixture.device().keys.push_back(testing::keyOfText(home));
  typeKeys(fixture.device(), "#\r");
  // "Q? " and 100 characters fill row 29 and put 23 on the next, which scrolls the text up one
  // row. The inserted "#" makes that 24 without a further scroll. Enter on row 29 then scrolls
  // once more, so the two parts end on rows 27 and 28.
  EXPECT_EQ(console.inputText("Q"), "#" + typed);
  const std::string echoed = "Q? #" + typed;
  EXPECT_EQ(fixture.row(27), echoed.substr(0, 80));
  EXPECT_EQ(fixture.row(28), echoed.substr(80));
  EXPECT_EQ(fixture.row(29), "");
  EXPECT_EQ(fixture.row(30), "foot");
  EXPECT_EQ(console.cursorRow(), 29);
}

TEST(LineEntry, EchoFromRowThirtyContinuesOnRowTwentyNine) {
  ConsoleFixture fixture;
  Console& console = fixture.console();
  // From column 70 the row has 11 cells: two for "? " and nine for the line, here "z" and eight
  // "y". The other seven go to row 29, and Enter scrolls them to row 28 while row 30 stays put.
  console.locate(30, 70);
  typeKeys(fixture.device(), std::string(15, 'y'));
  fixture.device().keys.push_back(testing::keyOfText(home));
  typeKeys(fixture.device(), "z\r");
  EXPECT_EQ(console.inputText(""), "z" + std::string(15, 'y'));
  EXPECT_EQ(fixture.row(30), std::string(69, ' ') + "? z" + std::string(8, 'y'));
  EXPECT_EQ(fixture.row(28), std::string(7, 'y'));
  EXPECT_EQ(console.cursorRow(), 29);
}

TEST(LineEntry, CursorMarksTheInsertionPointAndIsGoneAfterEnter) {
  ConsoleFixture fixture;
  typeKeys(fixture.device(), "ab");
  fixture.device().keys.push_back(testing::keyOfText(left));
  fixture.device().keys.push_back(Key::typed('\r'));
  fixture.console().setColour(14);
  fixture.console().inputText("");
  // The last picture shown before Enter: an underline under "b" (column 4).
  auto underlined = [](const Surface& surface, int column) {
    // The cell on text row 1 counts as underlined only if its whole bottom pixel line has colour
    // 14, so a letter that merely touches that line is not mistaken for the cursor.
    const int y = Surface::cellHeight - 1;
    for (int x = 0; x < Surface::cellWidth; ++x) {
      if (surface.pixel((column - 1) * Surface::cellWidth + x, y) != 14) return false;
    }
    return true;
  };
  EXPECT_TRUE(underlined(fixture.device().lastPresented, 4));
  EXPECT_FALSE(underlined(fixture.device().lastPresented, 5));
  // After Enter the console's own surface must no longer hold the underline, though the picture
  // presented earlier still does.
  EXPECT_FALSE(underlined(fixture.console().surface(), 4));
}

TEST(LineEntry, EachLineTakesOneInputRequestShowingThePrompt) {
  ConsoleFixture fixture(true);
  typeKeys(fixture.device(), "abc\r5\r");
  EXPECT_EQ(fixture.console().inputNumber("Wert"), 5);
  // "abc" is refused, so the call reads two lines and writes two dumps, one for each.
  EXPECT_EQ(fixture.screenDumps(), 2);
  std::ifstream in(fixture.screensDirectory() / "0002.txt");
  // Searching backwards from position 0 can match only at the very start, so the rest of the dump
  // is left open.
  std::stringstream dump;
  dump << in.rdbuf();
  // The dump of the second request shows the refusal and the new prompt.
  EXPECT_EQ(dump.str().rfind("Wert? abc\nKorrigieren Sie die Eingabe\nWert?\n", 0), 0u) << dump.str();
}

}  // namespace
}  // namespace lumaret
