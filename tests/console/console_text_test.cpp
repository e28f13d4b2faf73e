/*
 * Pins down how the Console places text on an 80-column screen and printer. Texts and numbers that
 * do not fit the rest of a line move to the next as a whole, while masked values are split at
 * column 80. The channels differ at the full line: the screen holds the wrap back until more is
 * printed, the printer ends the line at once. Each case starts from a new ConsoleFixture, because
 * column, cursor and printed bytes carry over from call to call. The last tests cover the static
 * text helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/Console.h"
#include "base/Cp437.h"
#include "support/console_support.h"
#include "support/RaisedError.h"

namespace lumaret {
namespace {

using testing::ConsoleFixture;

const std::string crlf = "\r\n";

// Repeats 26 characters from `first`, so a missing or shifted column shows in the comparison. Only
// a start at 'a' stays within the letters for long texts: from 'c' the 25th character is already
// '{'.
std::string letters(std::size_t count, char first = 'a') {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>(first + i % 26);
  return text;
}

TEST(ScreenLineModel, FitRuleMovesA76CharacterTextOnlyWhenItDoesNotFit) {
  const std::string text(76, 'x');
  {
    // Given four characters on the row, the text fills it to column 80 and
    // its own line end leaves no empty row behind.
    ConsoleFixture fixture;
    Console& console = fixture.console();
    console.printText(Channel::screen, "abcd");
    console.printText(Channel::screen, text, LineEnd::yes);
    EXPECT_EQ(fixture.row(1), "abcd" + text);
    EXPECT_EQ(console.cursorRow(), 2);
    EXPECT_EQ(console.channelColumn(Channel::screen), 1);
  }
  {
    ConsoleFixture fixture;
    Console& console = fixture.console();
    // 5 + 76 = 81 is one too many: the whole text goes to row 2 and its line end leaves the cursor
    // on row 3.
    console.printText(Channel::screen, "abcde");
    console.printText(Channel::screen, text, LineEnd::yes);
    EXPECT_EQ(fixture.row(1), "abcde");
    EXPECT_EQ(fixture.row(2), text);
    EXPECT_EQ(console.cursorRow(), 3);
  }
}

TEST(PrinterLineModel, FitRuleAndTheEightiethCharacterLineEnd) {
  const std::string text(76, 'x');
  {
    // Four characters: the line is ended after column 80, and the text's own
    // line end then gives an empty line.
    ConsoleFixture fixture;
    fixture.console().printText(Channel::printer, "abcd");
    fixture.console().printText(Channel::printer, text, LineEnd::yes);
    fixture.console().printText(Channel::printer, "z", LineEnd::yes);
    EXPECT_EQ(fixture.printerBytes(), "abcd" + text + crlf + crlf + "z" + crlf);
  }
  {
    ConsoleFixture fixture;
    // With five characters the text moves to a line of its own and ends at column 76, so its line
    // end gives no empty line.
    fixture.console().printText(Channel::printer, "abcde");
    fixture.console().printText(Channel::printer, text, LineEnd::yes);
    EXPECT_EQ(fixture.printerBytes(), "abcde" + crlf + text + crlf);
  }
}

TEST(ScreenLineModel, NumberFollowsTheFitRuleWithItsBlanks) {
  ConsoleFixture fixture;
  Console& console = fixture.console();
  console.printText(Channel::screen, std::string(77, '-'));
  console.printNumber(Channel::screen, 12);  // " 12 " needs 4, 3 are left
  console.printNumber(Channel::screen, -0.05, LineEnd::yes);
  EXPECT_EQ(fixture.row(1), std::string(77, '-'));
  EXPECT_EQ(fixture.row(2), " 12 -.05");
  EXPECT_EQ(console.cursorRow(), 3);
}

TEST(LineModel, TabToWritesBlanksOrEndsTheLineFirst) {
  for (Channel channel : {Channel::screen, Channel::printer}) {
    ConsoleFixture fixture;
    Console& console = fixture.console();
    console.printText(channel, std::string(20, 'a'));
    console.tabTo(channel, 30);
    EXPECT_EQ(console.channelColumn(channel), 30);
    console.printText(channel, "|", LineEnd::yes);

    console.printText(channel, std::string(34, 'b'));
    // After 34 characters the column is 35, already past 30, so the line is ended first and 29
    // blanks are written on the next one.
    console.tabTo(channel, 30);
    EXPECT_EQ(console.channelColumn(channel), 30);
    console.printText(channel, "|");
    console.tabTo(channel, 31);  // already there: no blank
    console.printText(channel, "!", LineEnd::yes);

    const std::string first = std::string(20, 'a') + std::string(9, ' ') + "|";
    const std::string second = std::string(34, 'b');
    const std::string third = std::string(29, ' ') + "|!";
    if (channel == Channel::screen) {
      EXPECT_EQ(fixture.row(1), first);
      EXPECT_EQ(fixture.row(2), second);
      EXPECT_EQ(fixture.row(3), third);
    } else {
      EXPECT_EQ(fixture.printerBytes(), first + crlf + second + crlf + third + crlf);
    }
  }
}

TEST(LineModel, MaskedValueIsSplitByTheEightyColumnRule) {
  for (Channel channel : {Channel::screen, Channel::printer}) {
    ConsoleFixture fixture;
    Console& console = fixture.console();
    console.printText(channel, std::string(76, '.'));
    // The mask is eight characters wide and the value rounds to 12.346 behind two blanks; after 76
    // dots only the first four characters fit.
    console.printUsing(channel, "####.###", 12.3456, LineEnd::yes);
    if (channel == Channel::screen) {
      EXPECT_EQ(fixture.row(1), std::string(76, '.') + "  12");
      EXPECT_EQ(fixture.row(2), ".346");
      EXPECT_EQ(console.cursorRow(), 3);
    } else {
      EXPECT_EQ(fixture.printerBytes(), std::string(76, '.') + "  12" + crlf + ".346" + crlf);
    }
  }
}

TEST(ScreenLineModel, FullRowMovesOnOnlyWithTheNextCharacter) {
  ConsoleFixture fixture;
  Console& console = fixture.console();
  console.printText(Channel::screen, letters(80));
  EXPECT_EQ(console.cursorRow(), 1);
  // Column 81 marks a full row whose wrap is still due; the cursor row has not moved yet.
  EXPECT_EQ(console.channelColumn(Channel::screen), 81);
  console.printUsing(Channel::screen, "##", 7);  // no fit rule: wraps at once
  EXPECT_EQ(fixture.row(2), " 7");
  console.printText(Channel::screen, letters(78));
  // Row 2 is full again with 2 + 78 characters. If the line end added a row of its own to the due
  // wrap, "next" would land on row 4.
  console.printText(Channel::screen, "", LineEnd::yes);  // the line end completes the wrap
  console.printText(Channel::screen, "next");
  EXPECT_EQ(fixture.row(2), " 7" + letters(78));
  EXPECT_EQ(fixture.row(3), "next");
}

TEST(ScreenLineModel, ScrollingMovesRowsTwoToTwentyNineAndKeepsRowThirty) {
  ConsoleFixture fixture;
  Console& console = fixture.console();
  for (int row = 1; row <= 29; ++row) console.printText(Channel::screen, "row" + std::to_string(row), LineEnd::yes);
  // The line end on row 29 scrolled: row 1 is gone, row 29 is empty.
  EXPECT_EQ(fixture.row(1), "row2");
  EXPECT_EQ(fixture.row(28), "row29");
  EXPECT_EQ(fixture.row(29), "");
  EXPECT_EQ(console.cursorRow(), 29);

  console.locate(30, 1);
  console.printText(Channel::screen, "foot", LineEnd::yes);  // a line end on row 30 scrolls too
  EXPECT_EQ(fixture.row(30), "foot");
  EXPECT_EQ(fixture.row(1), "row3");
  EXPECT_EQ(console.cursorRow(), 29);
  EXPECT_EQ(console.cursorColumn(), 1);

  console.printText(Channel::screen, letters(85));  // wraps on row 29: scrolls once more
  EXPECT_EQ(fixture.row(28), letters(80));
  // 80 is 3 times 26 plus 2, so the five characters after the wrap begin with 'c'.
  EXPECT_EQ(fixture.row(29), letters(5, 'c'));
  EXPECT_EQ(fixture.row(30), "foot");
  EXPECT_EQ(fixture.row(1), "row4");
}

TEST(LineModel, PrinterColumnIsKeptApartFromTheScreen) {
  ConsoleFixture fixture;
  Console& console = fixture.console();
  console.printText(Channel::printer, "abc");
  console.printText(Channel::screen, "0123456789");
  EXPECT_EQ(console.channelColumn(Channel::printer), 4);
  EXPECT_EQ(console.channelColumn(Channel::screen), 11);
  // 3 + 77 characters fill the line: the printer gets its line end at once and is back at column
  // 1, where the screen would stand at 81.
  console.printText(Channel::printer, letters(77));
  EXPECT_EQ(console.channelColumn(Channel::printer), 1);
  EXPECT_EQ(fixture.row(1), "0123456789");
  EXPECT_EQ(fixture.printerBytes(), "abc" + letters(77) + crlf);
}

TEST(TextHelpers, ParseNumberReadsTheLeadingNumber) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0}, {"abc", 0}, {"  12.5abc", 12.5}, {"-3,4", -3}, {"1e3x", 1000}, {"2E", 2}, {".5", 0.5},
  };
  // Reading stops at the first character that cannot continue the number: a comma ends -3, and an
  // E without digits is left out, so 2E gives 2. Text that starts with no number gives 0.
  for (const auto& [text, value] : cases) EXPECT_EQ(Console::parseNumber(text), value) << text;
  // 1e400 lies beyond the range of a double and raises 6 instead of giving infinity.
  EXPECT_EQ(testing::errorOf([] { Console::parseNumber("1e400"); }), 6);
}

TEST(TextHelpers, UpperCaseSubstringAndCharText) {
  // Only the letters a to z change here; the ä keeps its byte.
  EXPECT_EQ(Console::upperCase(cp437("aäz q1")), cp437("AäZ Q1"));
  const struct {
    const char* text;
    int start;
    int length;
    const char* expected;
  } cases[] = {
      {"abcdef", 1, -1, "abcdef"}, {"abcdef", 3, -1, "cdef"}, {"abcdef", 2, 3, "bcd"},
      {"abcdef", 5, 10, "ef"},     {"abcdef", 7, -1, ""},     {"abcdef", 2, 0, ""},
      {"", 1, -1, ""},
  };
  // Positions count from 1 and a length of -1 takes the rest. A length beyond the end is cut, and
  // a start just past it gives an empty text.
  for (const auto& [text, start, length, expected] : cases) {
    EXPECT_EQ(Console::substring(text, start, length), expected) << text << " " << start << " " << length;
  }
  // The explicit length 2 is needed, as the text would otherwise end at the leading zero byte.
  EXPECT_EQ(Console::substring(std::string("\0H", 2), 2), "H");  // the scan code of a cursor key
  EXPECT_EQ(Console::charText(230), "\xE6");
  EXPECT_EQ(Console::charText(24), "\x18");
  EXPECT_EQ(testing::errorOf([] { Console::charText(256); }), 5);
}

}  // namespace
}  // namespace lumaret
