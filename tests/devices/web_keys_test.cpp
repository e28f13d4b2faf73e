#include "console/devices/WebKeys.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Cp437.h"
#include "support/key_support.h"

namespace lumaret {
namespace {

TEST(WebKeys, BrowserKeysBecomeTheProgramsKeys) {
  const struct {
    BrowserKey key;
    std::string expected;  // UTF-8 for a character, else the key's bytes
    bool character;
  } cases[] = {
      {{"a"}, "a", true},
      {{"Z"}, "Z", true},
      {{"7"}, "7", true},
      {{" "}, " ", true},
      {{"ä"}, "ä", true},
      {{"ß"}, "ß", true},
      {{"°"}, "°", true},
      {{"µ", false, true}, "µ", true},         // Option+m on a Mac keyboard
      {{"@", true, true}, "@", true},          // AltGr+q: Control and Alt together
      {{"{"}, "{", true},
      {{"Enter"}, "\r", false},
      {{"Backspace"}, "\b", false},
      {{"Escape"}, "\x1b", false},
      {{"Tab"}, "\t", false},
      {{"ArrowUp"}, std::string{'\0', 'H'}, false},
      {{"ArrowDown"}, std::string{'\0', 'P'}, false},
      {{"ArrowLeft"}, std::string{'\0', 'K'}, false},
      {{"ArrowRight"}, std::string{'\0', 'M'}, false},
      {{"Home"}, std::string{'\0', 'G'}, false},
      {{"End"}, std::string{'\0', 'O'}, false},
      {{"PageUp"}, std::string{'\0', 'I'}, false},
      {{"PageDown"}, std::string{'\0', 'Q'}, false},
      {{"Insert"}, std::string{'\0', 'R'}, false},
      {{"Delete"}, std::string{'\0', 'S'}, false},
      {{"F1"}, std::string{'\0', ';'}, false},
      {{"F5"}, std::string{'\0', '?'}, false},
      {{"F10"}, std::string{'\0', 'D'}, false},
      // Kept by the browser: shortcuts, keys the program has no use for,
      // characters outside the code page, dead keys.
      {{"r", true}, "", false},
      {{"c", false, false, true}, "", false},
      {{"ArrowLeft", false, true}, "", false},
      {{"F11"}, "", false},
      {{"F12"}, "", false},
      {{"Shift"}, "", false},
      {{"Dead"}, "", false},
      {{"€"}, "", false},
      {{"ab"}, "", false},
      {{""}, "", false},
  };
  for (const auto& c : cases) {
    const std::string expected = c.character ? cp437(c.expected) : c.expected;
    EXPECT_EQ(keyOfBrowserKey(c.key), testing::keyOfText(expected)) << c.key.key;
  }
}

}  // namespace
}  // namespace lumaret
