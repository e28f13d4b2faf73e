#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/Key.h"

namespace lumaret {

// The keyboard of the window, kept apart from the window so it can be tested
// without one. Key codes are SDL key codes taken as the numbers they are
// (SDL_Keycode is a 32-bit integer); text input arrives as UTF-8. The desktop's
// keyboard layout decides which character a key types: on a German layout ä ö ü
// Ä Ö Ü ß, ° (Shift+^) and µ (AltGr+m) arrive as text and become their code
// page 437 bytes.

// The key of a key that does not type a character: Enter 13, Backspace 8,
// Esc 27, Tab 9; cursor keys, Home, End, PgUp, PgDn, Ins, Del and F1 to F10 by
// their PC scan codes. The keypad gives its cursor keys only while
// NumLock is off (with NumLock on its digits arrive as text). No key for every
// other key: letters, digits and signs come as text input, and the rest are
// not keys of the program.
Key keyOfKeycode(std::int32_t keycode, bool numLock);

// The key left of 1 (USB scan code 53: ^ on German, ` on US and UK layouts)
// without Shift or AltGr gives "^" whatever the layout, so that the
// evaluation menu's wavefront key is on every keyboard; no key for any other.
Key keyOfPhysicalKey(int scancode, bool shiftOrAltGr);

// True for Print Screen and F12, which save a picture of the window instead of
// reaching the program.
bool isScreenshotKey(std::int32_t keycode);

// The keys of one text input: each character typing its code page 437 byte. A character the code page lacks, and a control character, gives no key.
std::vector<Key> keysOfText(std::string_view utf8);

}  // namespace lumaret
