// The window's keyboard: key codes and text input to the keys of the program.

#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>
#include <vector>

#include "console/Device.h"
#include "console/window/WindowKeys.h"
#include "support/key_support.h"

namespace lumaret {
namespace {

struct KeycodeCase {
  std::int32_t keycode;
  bool numLock;
  std::string expected;
};

TEST(WindowKeys, KeysThatDoNotTypeACharacter) {
  const std::vector<KeycodeCase> cases = {
      {SDLK_RETURN, true, "\r"},
      {SDLK_KP_ENTER, false, "\r"},
      {SDLK_BACKSPACE, true, "\b"},
      {SDLK_ESCAPE, true, "\x1b"},
      {SDLK_TAB, true, "\t"},
      {SDLK_UP, true, testing::keyText(Key::scan(ScanCode::up))},
      {SDLK_DOWN, false, testing::keyText(Key::scan(ScanCode::down))},
      {SDLK_LEFT, true, testing::keyText(Key::scan(ScanCode::left))},
      {SDLK_RIGHT, true, testing::keyText(Key::scan(ScanCode::right))},
      {SDLK_HOME, true, testing::keyText(Key::scan(ScanCode::home))},
      {SDLK_END, true, testing::keyText(Key::scan(ScanCode::end))},
      {SDLK_PAGEUP, true, testing::keyText(Key::scan(ScanCode::pageUp))},
      {SDLK_PAGEDOWN, true, testing::keyText(Key::scan(ScanCode::pageDown))},
      {SDLK_INSERT, true, testing::keyText(Key::scan(ScanCode::insert))},
      {SDLK_DELETE, true, testing::keyText(Key::scan(ScanCode::del))},
      {SDLK_F1, true, std::string("\0;", 2)},
      {SDLK_F5, true, testing::keyText(Key::scan(ScanCode::f5))},
      {SDLK_F10, true, std::string("\0D", 2)},
      // The keypad's cursor block while NumLock is off; its digits are text otherwise.
      {SDLK_KP_8, false, testing::keyText(Key::scan(ScanCode::up))},
      {SDLK_KP_2, false, testing::keyText(Key::scan(ScanCode::down))},
      {SDLK_KP_4, false, testing::keyText(Key::scan(ScanCode::left))},
      {SDLK_KP_6, false, testing::keyText(Key::scan(ScanCode::right))},
      {SDLK_KP_7, false, testing::keyText(Key::scan(ScanCode::home))},
      {SDLK_KP_1, false, testing::keyText(Key::scan(ScanCode::end))},
      {SDLK_KP_9, false, testing::keyText(Key::scan(ScanCode::pageUp))},
      {SDLK_KP_3, false, testing::keyText(Key::scan(ScanCode::pageDown))},
      {SDLK_KP_0, false, testing::keyText(Key::scan(ScanCode::insert))},
      {SDLK_KP_PERIOD, false, testing::keyText(Key::scan(ScanCode::del))},
      {SDLK_KP_8, true, ""},
      {SDLK_KP_PERIOD, true, ""},
      // Keys whose character comes as text input, and keys the program has no use for.
      {SDLK_a, true, ""},
      {SDLK_1, true, ""},
      {SDLK_SPACE, true, ""},
      {SDLK_LSHIFT, true, ""},
      {SDLK_RALT, true, ""},
      {SDLK_F11, true, ""},
      {SDLK_F12, true, ""},
      {SDLK_PRINTSCREEN, true, ""},
  };
  for (const KeycodeCase& c : cases) {
    EXPECT_EQ(keyOfKeycode(c.keycode, c.numLock), testing::keyOfText(c.expected))
        << "key code " << c.keycode << " numLock " << c.numLock;
  }
}

TEST(WindowKeys, ScreenshotKeysArePrintScreenAndF12Only) {
  EXPECT_TRUE(isScreenshotKey(SDLK_PRINTSCREEN));
  EXPECT_TRUE(isScreenshotKey(SDLK_F12));
  for (std::int32_t other : {SDLK_F11, SDLK_F10, SDLK_SCROLLLOCK, SDLK_p, SDLK_RETURN}) {
    EXPECT_FALSE(isScreenshotKey(other)) << "key code " << other;
  }
}

struct TextCase {
  const char* utf8;
  std::vector<std::string> expected;
};

TEST(WindowKeys, TextInputBecomesCodePage437Keys) {
  const std::vector<TextCase> cases = {
      {"", {}},
      {"a", {"a"}},
      {"Q", {"Q"}},
      {" ", {" "}},
      {"7", {"7"}},
      {"\"", {"\""}},
      // The German layout: umlauts, ß, ° on Shift+^, µ on AltGr+m.
      {"ä", {"\x84"}},
      {"ö", {"\x94"}},
      {"ü", {"\x81"}},
      {"Ä", {"\x8e"}},
      {"Ö", {"\x99"}},
      {"Ü", {"\x9a"}},
      {"ß", {"\xe1"}},
      {"°", {"\xf8"}},
      {"\u00b5", {"\xe6"}},  // micro sign
      {"\u03bc", {"\xe6"}},  // Greek mu
      // One input may hold several characters (an input method's commit).
      {"ab", {"a", "b"}},
      {"Maß", {"M", "a", "\xe1"}},
      // Characters the code page lacks, and control characters, give no key.
      {"€", {}},
      {"x€y", {"x", "y"}},
      {"\U0001F600", {}},
      {"\t\x7f", {}},
      // A broken byte is skipped, the rest is read.
      {"\xff" "a", {"a"}},
      {"\xc3", {}},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(keysOfText(c.utf8), testing::keysOfTexts(c.expected)) << '"' << c.utf8 << '"';
  }
}

// The key left of 1 opens the wavefront graph whatever the layout says it types.
TEST(WindowKeys, TheKeyLeftOfOneIsTheCaretWithoutShift) {
  constexpr int keyLeftOfOne = 53;  // SDL_SCANCODE_GRAVE
  EXPECT_EQ(keyOfPhysicalKey(keyLeftOfOne, false), Key::typed('^'));
  EXPECT_EQ(keyOfPhysicalKey(keyLeftOfOne, true), Key()) << "Shift+^ is the degree sign on German layouts";
  EXPECT_EQ(keyOfPhysicalKey(30, false), Key()) << "the key 1";
}

}  // namespace
}  // namespace lumaret
