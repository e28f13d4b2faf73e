/*
 * Turns what SDL reports about the keyboard into the program's keys. A press is looked up by key
 * code in fixed tables or by its physical position, while typed characters come in as UTF-8 text
 * and leave as code page 437 bytes. The paths are meant to complement each other: what one
 * delivers, the others answer with an empty Key or leave out, so that a press does not count
 * twice.
 */
#include "console/window/WindowKeys.h"

#include <SDL_keycode.h>

#include <array>
#include <optional>

#include "base/Cp437.h"
#include "console/Device.h"

namespace lumaret {
namespace {

// Keys that give one control character.
struct ControlKey {
  std::int32_t keycode;
  char code;
};

constexpr std::array<ControlKey, 5> controlKeys = {{
    {SDLK_RETURN, 13},
    {SDLK_KP_ENTER, 13},
    {SDLK_BACKSPACE, 8},
    {SDLK_ESCAPE, 27},
    {SDLK_TAB, 9},
}};

// Keys that give 0 followed by their PC scan code.
struct ScanKey {
  std::int32_t keycode;
  ScanCode code;
};

constexpr std::array<ScanKey, 20> scanKeys = {{
    {SDLK_UP, ScanCode::up},         {SDLK_DOWN, ScanCode::down},
    {SDLK_LEFT, ScanCode::left},     {SDLK_RIGHT, ScanCode::right},
    {SDLK_HOME, ScanCode::home},     {SDLK_END, ScanCode::end},
    {SDLK_PAGEUP, ScanCode::pageUp}, {SDLK_PAGEDOWN, ScanCode::pageDown},
    {SDLK_INSERT, ScanCode::insert}, {SDLK_DELETE, ScanCode::del},
    {SDLK_F1, ScanCode::f1},         {SDLK_F2, ScanCode::f2},
    {SDLK_F3, ScanCode::f3},         {SDLK_F4, ScanCode::f4},
    {SDLK_F5, ScanCode::f5},         {SDLK_F6, ScanCode::f6},
    {SDLK_F7, ScanCode::f7},         {SDLK_F8, ScanCode::f8},
    {SDLK_F9, ScanCode::f9},         {SDLK_F10, ScanCode::f10},
}};

// The keypad's cursor block, which acts as such only while NumLock is off.
constexpr std::array<ScanKey, 10> keypadKeys = {{
    {SDLK_KP_8, ScanCode::up},       {SDLK_KP_2, ScanCode::down},
    {SDLK_KP_4, ScanCode::left},     {SDLK_KP_6, ScanCode::right},
    {SDLK_KP_7, ScanCode::home},     {SDLK_KP_1, ScanCode::end},
    {SDLK_KP_9, ScanCode::pageUp},   {SDLK_KP_3, ScanCode::pageDown},
    {SDLK_KP_0, ScanCode::insert},   {SDLK_KP_PERIOD, ScanCode::del},
}};

}  // namespace

Key keyOfKeycode(std::int32_t keycode, bool numLock) {
  for (const ControlKey& key : controlKeys) {
    if (key.keycode == keycode) return Key::typed(key.code);
  }
  for (const ScanKey& key : scanKeys) {
    if (key.keycode == keycode) return Key::scan(key.code);
  }
  // With NumLock on, a keypad digit falls through to the empty Key, because its character already
  // arrives as text.
  if (!numLock) {
    for (const ScanKey& key : keypadKeys) {
      if (key.keycode == keycode) return Key::scan(key.code);
    }
  }
  return Key();
}

bool isScreenshotKey(std::int32_t keycode) {
  return keycode == SDLK_PRINTSCREEN || keycode == SDLK_F12;
}

std::vector<Key> keysOfText(std::string_view utf8) {
  std::vector<Key> keys;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // A successful decode has to move pos past the character itself, since nothing else in the
    // loop does; without that the loop would not end.
    const std::optional<char32_t> codePoint = decodeUtf8(utf8, pos);
    if (!codePoint) {
      // Skip the broken byte and read on; the rest may still be good.
      ++pos;
      continue;
    }
    // Control characters are dropped here because Enter, Tab, Esc and Backspace come through
    // keyOfKeycode.
    if (*codePoint < 32 || *codePoint == 127) continue;
    // For example ä, the bytes C3 A4, is U+00E4 and becomes byte 132.
    const std::optional<std::uint8_t> code = cp437FromCodePoint(*codePoint);
    if (code) keys.push_back(Key::typed(*code));
  }
  return keys;
}

Key keyOfPhysicalKey(int scancode, bool shiftOrAltGr) {
  // SDL_SCANCODE_GRAVE, the USB usage of the key left of 1.
  constexpr int keyLeftOfOne = 53;
  // Shift and AltGr are excluded because the characters they give on this key, such as °, come as
  // text.
  if (scancode != keyLeftOfOne || shiftOrAltGr) return Key();
  return Key::typed('^');
}

}  // namespace lumaret
