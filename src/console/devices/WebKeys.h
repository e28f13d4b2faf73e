#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// The keyboard of the web page, kept apart from the page so it can be tested
// without a browser. A browser reports a key press by the key's name ("Enter",
// "ArrowUp", "F1") or the character it types ("a", "ä", "°"), after the
// keyboard layout and NumLock have been applied, and by the modifiers held.
struct BrowserKey {
  std::string_view key;  // KeyboardEvent.key, UTF-8
  bool control = false;
  bool alt = false;
  bool meta = false;
};

// The key text of a browser key: a character as its one-byte code page 437 key;
// Enter 13, Backspace 8, Escape 27, Tab 9; cursor keys, Home, End, PgUp, PgDn,
// Ins, Del and F1 to F10 as 0 followed by the PC scan code. "" for a key that is
// not one of the program's, which the browser then keeps: a shortcut with
// Control or Meta (Control with Alt is AltGr and types its character), a
// character the code page lacks, a dead key, F11, F12.
std::string keyOfBrowserKey(const BrowserKey& key);

}  // namespace lumaret
