#pragma once

#include <string>
#include <string_view>

#include "console/Key.h"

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

// The key of a browser key: a character typing its code page 437 byte; Enter
// 13, Backspace 8, Escape 27, Tab 9; cursor keys, Home, End, PgUp, PgDn, Ins,
// Del and F1 to F10 by their PC scan codes. No key for one that is
// not one of the program's, which the browser then keeps: a shortcut with
// Control or Meta (Control with Alt is AltGr and types its character), a
// character the code page lacks, a dead key, F11, F12.
Key keyOfBrowserKey(const BrowserKey& key);

// The other way: the KeyboardEvent.key name of a key, as the page's touch
// keys name theirs ("Enter", "ArrowUp", "F1", "°", "q"); keyOfBrowserKey of it
// gives the key back. "" for a key no browser key gives (a control character
// without a name, a scan code beyond F10, no key).
std::string browserKeyName(Key key);

}  // namespace lumaret
