#pragma once

// Keys for the tests: those a text types, and how a failing check shows one.

#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/Key.h"

namespace lumaret {

inline void PrintTo(const Key& key, std::ostream* out) {
  if (key.none()) {
    *out << "no key";
  } else if (key.types()) {
    *out << "typed " << static_cast<int>(static_cast<unsigned char>(key.character()));
  } else {
    *out << "scan code " << static_cast<int>(key.code());
  }
}

namespace testing {

// The keys that type the bytes of `bytes` (code page 437), one key each.
inline std::deque<Key> typedKeys(std::string_view bytes) {
  std::deque<Key> keys;
  for (char byte : bytes) keys.push_back(Key::typed(byte));
  return keys;
}

// The tables of the keyboard tests write keys as the PC's key texts: "" for no
// key, one byte for the character a key types, 0 and the scan code for a key
// that types none.
inline Key keyOfText(std::string_view text) {
  if (text.empty()) return Key();
  if (text.size() == 2 && text[0] == '\0') return Key::scan(static_cast<ScanCode>(text[1]));
  return Key::typed(text[0]);
}
inline std::string keyText(Key key) {
  if (key.none()) return "";
  if (key.types()) return std::string(1, key.character());
  return std::string{'\0', static_cast<char>(key.code())};
}
inline std::vector<Key> keysOfTexts(const std::vector<std::string>& texts) {
  std::vector<Key> keys;
  for (const std::string& text : texts) keys.push_back(keyOfText(text));
  return keys;
}

}  // namespace testing
}  // namespace lumaret
