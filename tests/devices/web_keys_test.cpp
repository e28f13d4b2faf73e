#include "console/devices/WebKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The page's touch keys are named by browserKeyName: each name must give the
// key back, and a key no browser key gives must have no name.
TEST(WebKeys, EveryKeyWithANameGivesItBack) {
  std::vector<Key> keys = {Key::typed(13), Key::typed(8), Key::typed(27), Key::typed(9)};
  for (int code = 32; code < 256; ++code) {
    if (code != 127) keys.push_back(Key::typed(code));
  }
  for (const ScanCode scan : {ScanCode::up, ScanCode::down, ScanCode::left, ScanCode::right, ScanCode::home,
                              ScanCode::end, ScanCode::pageUp, ScanCode::pageDown, ScanCode::insert, ScanCode::del,
                              ScanCode::f1, ScanCode::f10}) {
    keys.push_back(Key::scan(scan));
  }
  for (const Key key : keys) {
    const std::string name = browserKeyName(key);
    EXPECT_EQ(keyOfBrowserKey({name}), key) << "\"" << name << "\"";
  }
  const struct {
    Key key;
    const char* name;
  } named[] = {{Key::typed(13), "Enter"}, {Key::scan(ScanCode::up), "ArrowUp"}, {Key::scan(ScanCode::f1), "F1"},
               {Key::typed(248), "°"},   {Key::typed('q'), "q"},               {Key::typed(1), ""},
               {Key::typed(127), ""},    {Key(), ""}};
  for (const auto& c : named) EXPECT_EQ(browserKeyName(c.key), c.name) << c.name;
}

}  // namespace
}  // namespace lumaret
