#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/devices/TerminalKeys.h"
#include "support/key_support.h"

namespace lumaret {
namespace {

using Keys = std::vector<std::string>;

std::string scan(int code) { return std::string{'\0', static_cast<char>(code)}; }
std::string byte(int code) { return std::string(1, static_cast<char>(code)); }

// Every key the decoder gives for `bytes`, without a timeout.
Keys keysOf(const std::string& bytes) {
  TerminalKeyDecoder decoder;
  decoder.feed(bytes);
  Keys keys;
  while (auto input = decoder.next()) {
    if (input->kind == TerminalInput::Kind::key) keys.push_back(testing::keyText(input->key));
  }
  return keys;
}

TEST(TerminalKeys, SequencesOfTheCursorEditingAndFunctionKeys) {
  const struct {
    const char* bytes;
    int scanCode;
  } cases[] = {
      // xterm normal and application cursor mode, with a modifier
      {"\x1b[A", 72}, {"\x1b[B", 80}, {"\x1b[D", 75}, {"\x1b[C", 77},
      {"\x1bOA", 72}, {"\x1bOB", 80}, {"\x1bOD", 75}, {"\x1bOC", 77},
      {"\x1b[1;5A", 72}, {"\x1b[1;2C", 77},
      // Home and End in their four forms
      {"\x1b[H", 71}, {"\x1bOH", 71}, {"\x1b[1~", 71}, {"\x1b[7~", 71},
      {"\x1b[F", 79}, {"\x1bOF", 79}, {"\x1b[4~", 79}, {"\x1b[8~", 79},
      {"\x1b[2~", 82}, {"\x1b[3~", 83}, {"\x1b[5~", 73}, {"\x1b[6~", 81}, {"\x1b[3;5~", 83},
      // F1 to F4 as SS3, VT220 and xterm with a modifier; the Linux console
      {"\x1bOP", 59}, {"\x1bOQ", 60}, {"\x1bOR", 61}, {"\x1bOS", 62},
      {"\x1b[11~", 59}, {"\x1b[14~", 62}, {"\x1b[1;2R", 61},
      {"\x1b[[A", 59}, {"\x1b[[E", 63},
      {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66},
      {"\x1b[20~", 67}, {"\x1b[21~", 68},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keysOf(c.bytes), Keys{scan(c.scanCode)}) << ::testing::PrintToString(c.bytes);
  }
}

TEST(TerminalKeys, CharactersBecomeCodePage437) {
  EXPECT_EQ(keysOf("q2 "), (Keys{"q", "2", " "}));
  EXPECT_EQ(keysOf("äöüÄÖÜßµ°"), (Keys{byte(132), byte(148), byte(129), byte(142), byte(153),
                                        byte(154), byte(225), byte(230), byte(248)}));
  // Enter, Ctrl-J, Backspace as DEL and as Ctrl-H, Tab
  EXPECT_EQ(keysOf("\r\n\x7f\b\t"), (Keys{"\r", "\r", byte(8), byte(8), "\t"}));
  // A character the code page lacks, a stray continuation byte, a malformed
  // sequence: dropped, the keys around them kept.
  EXPECT_EQ(keysOf("a€b\x80" "c\xc3(d"), (Keys{"a", "b", "c", "(", "d"}));
}

TEST(TerminalKeys, UnknownSequencesAreSwallowedWhole) {
  // Focus events, a mouse report, an unknown tilde key, an OSC answer, keypad 5.
  EXPECT_EQ(keysOf("\x1b[Ia\x1b[<0;10;5Mb\x1b[99~c\x1b]11;rgb:0/0/0\x1b\\d\x1b[E"),
            (Keys{"a", "b", "c", "d"}));
  EXPECT_EQ(keysOf("\x1bOM"), Keys{"\r"});  // keypad Enter
}

TEST(TerminalKeys, SequencesInPiecesWaitForTheirRest) {
  TerminalKeyDecoder decoder;
  decoder.feed("x\x1b[");
  EXPECT_EQ(testing::keyText(decoder.next()->key), "x");
  EXPECT_FALSE(decoder.next());
  EXPECT_TRUE(decoder.incomplete());
  decoder.feed("2");
  EXPECT_FALSE(decoder.next());
  decoder.feed("1~");
  EXPECT_EQ(testing::keyText(decoder.next()->key), scan(68));
  EXPECT_FALSE(decoder.incomplete());

  decoder.feed("\xc3");  // the first byte of ä
  EXPECT_FALSE(decoder.next());
  decoder.feed("\xa4");
  EXPECT_EQ(testing::keyText(decoder.next()->key), byte(132));
}

TEST(TerminalKeys, ALoneEscIsTheKeyAfterTheTimeout) {
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b");
  EXPECT_FALSE(decoder.next());
  decoder.flushIncomplete();
  EXPECT_EQ(testing::keyText(decoder.next()->key), byte(27));
  EXPECT_FALSE(decoder.next());

  // Esc then [ typed by hand: Esc, then [ on its own.
  decoder.feed("\x1b[");
  EXPECT_FALSE(decoder.next());
  decoder.flushIncomplete();
  EXPECT_EQ(testing::keyText(decoder.next()->key), byte(27));
  EXPECT_EQ(testing::keyText(decoder.next()->key), "[");
  EXPECT_FALSE(decoder.incomplete());

  // Two Esc presses, or Esc before a letter (Alt-x), need no timeout.
  EXPECT_EQ(keysOf("\x1b\x1b[A"), (Keys{byte(27), scan(72)}));
  EXPECT_EQ(keysOf("\x1bx"), (Keys{byte(27), "x"}));

  // A cut UTF-8 character is dropped at the timeout.
  decoder.feed("\xe2\x82");
  decoder.flushIncomplete();
  EXPECT_FALSE(decoder.next());
  EXPECT_FALSE(decoder.incomplete());
}

TEST(TerminalKeys, AnswersToTheStartUpQueries) {
  TerminalKeyDecoder decoder;
  decoder.feed("\x1b_Gi=31;OK\x1b\\\x1b[6;16;8ta\x1b[?62;4;22c");
  auto graphics = decoder.next();
  ASSERT_TRUE(graphics);
  EXPECT_EQ(graphics->kind, TerminalInput::Kind::graphicsReply);
  EXPECT_EQ(graphics->text, "i=31;OK");
  auto cell = decoder.next();
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->kind, TerminalInput::Kind::cellSize);
  EXPECT_EQ(cell->cellWidth, 8);
  EXPECT_EQ(cell->cellHeight, 16);
  EXPECT_EQ(testing::keyText(decoder.next()->key), "a");  // a key typed between the answers
  auto attributes = decoder.next();
  ASSERT_TRUE(attributes);
  EXPECT_EQ(attributes->kind, TerminalInput::Kind::deviceAttributes);
  EXPECT_EQ(attributes->text, "?62;4;22");
  EXPECT_FALSE(decoder.next());
}

}  // namespace
}  // namespace lumaret
