/*
 * Runs short scripts through parseKeyScript and compares the resulting keys, turned back into
 * texts by parsed(), with the expected sequence. A typed character appears there as one code page
 * 437 byte, a cursor or function key as a zero byte followed by its scan code. Faulty scripts go
 * to parseKeyScript directly and must throw KeyScriptError with the exact message, position
 * included.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "console/KeyScript.h"
#include "support/key_support.h"

namespace lumaret {
namespace {

using Keys = std::deque<std::string>;

// The keys of a script, written as the PC's key texts.
Keys parsed(std::string_view utf8) {
  Keys keys;
  for (const Key key : parseKeyScript(utf8)) keys.push_back(testing::keyText(key));
  return keys;
}

// The braces select the initializer-list constructor, so the text is two characters long and keeps
// its leading zero byte; built from a C string it would end at that zero.
std::string scan(int code) { return std::string{'\0', static_cast<char>(code)}; }
std::string byte(int code) { return std::string(1, static_cast<char>(code)); }

TEST(KeyScript, CharactersAreTheirCodePage437Bytes) {
  EXPECT_EQ(parsed(""), Keys{});
  EXPECT_EQ(parsed("q2"), (Keys{"q", "2"}));
  EXPECT_EQ(parsed("äöüßµ°"),
            (Keys{byte(132), byte(148), byte(129), byte(225), byte(230), byte(248)}));
  EXPECT_EQ(parsed("}#"), (Keys{"}", "#"}));
  EXPECT_EQ(parsed("\xEF\xBB\xBFx"), Keys{"x"});
}

TEST(KeyScript, LineBreaksAreEnter) {
  // "\r\n" counts as one Enter, while a lone "\r" or "\n" is one too, so the four breaks here give
  // four Enters.
  EXPECT_EQ(parsed("1\n2\r\n3\r4\n"),
            (Keys{"1", "\r", "2", "\r", "3", "\r", "4", "\r"}));
  EXPECT_EQ(parsed("\n\n"), (Keys{"\r", "\r"}));
}

TEST(KeyScript, EveryNamedKey) {
  const struct {
    const char* script;
    std::string key;
  } cases[] = {
      {"{UP}", scan(72)},   {"{DOWN}", scan(80)},  {"{LEFT}", scan(75)}, {"{RIGHT}", scan(77)},
      {"{HOME}", scan(71)}, {"{END}", scan(79)},   {"{PGUP}", scan(73)}, {"{PGDN}", scan(81)},
      {"{INS}", scan(82)},  {"{DEL}", scan(83)},   {"{F1}", scan(59)},   {"{F2}", scan(60)},
      {"{F3}", scan(61)},   {"{F4}", scan(62)},    {"{F5}", scan(63)},   {"{F6}", scan(64)},
      {"{F7}", scan(65)},   {"{F8}", scan(66)},    {"{F9}", scan(67)},   {"{F10}", scan(68)},
      {"{ESC}", byte(27)},  {"{BS}", byte(8)},     {"{TAB}", byte(9)},   {"{ENTER}", byte(13)},
      {"{up}", scan(72)},   {"{Esc}", byte(27)},   {"{#0}", byte(0)},    {"{#65}", "A"},
      {"{#255}", byte(255)}, {"{#007}", byte(7)},  {"{{", "{"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed(c.script), Keys{c.key}) << c.script;
  }
  // "{{" is taken as a literal brace first, which leaves the "}" after "b" without an opening one,
  // and such a "}" stands for itself.
  EXPECT_EQ(parsed("a{{b}{DOWN}{{"), (Keys{"a", "{", "b", "}", scan(80), "{"}));
}

TEST(KeyScript, ErrorsNameTheProblemAndWhereItIs) {
  // Columns count from 1 and point at the opening brace, so "ab{FOO}" fails at column 3. {#0001}
  // is refused for its four digits although its value would fit, whereas {#007} is accepted above.
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"ab{FOO}", "line 1, column 3: unknown key {FOO}"},
      {"x\ny{}", "line 2, column 2: unknown key {}"},
      {"{F11}", "line 1, column 1: unknown key {F11}"},
      {"12{UP", "line 1, column 3: \"{\" without \"}\""},
      {"{UP\n}", "line 1, column 1: \"{\" without \"}\""},
      {"{#256}", "line 1, column 1: {#256} is not a byte 0 to 255"},
      {"{#}", "line 1, column 1: {#} is not a byte 0 to 255"},
      {"{#1a}", "line 1, column 1: {#1a} is not a byte 0 to 255"},
      {"{#0001}", "line 1, column 1: {#0001} is not a byte 0 to 255"},
      {"{UP}€", "line 1, column 5: the character \"€\" is not in code page 437"},
      {"a\xC3", "line 1, column 2: malformed UTF-8"},
      {"\xFF", "line 1, column 1: malformed UTF-8"},
  };
  for (const auto& c : cases) {
    try {
      parseKeyScript(c.script);
      // Without this a script that parses quietly would pass, since the message is compared only
      // in the catch block.
      ADD_FAILURE() << "no error for " << c.script;
    } catch (const KeyScriptError& error) {
      EXPECT_STREQ(error.what(), c.message) << c.script;
    }
  }
}

}  // namespace
}  // namespace lumaret
