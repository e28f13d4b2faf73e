#pragma once

#include <cstdint>

namespace lumaret {

// PC scan codes of the keys that type no character.
enum class ScanCode : std::uint8_t {
  f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66, f9 = 67, f10 = 68,
  home = 71, up = 72, pageUp = 73, left = 75, right = 77, end = 79, down = 80,
  pageDown = 81, insert = 82, del = 83,
};

// One key as the program takes it: a typed character, a code page 437 byte
// (Enter 13, Backspace 8, Esc 27, Tab 9 among them), or a key that types none
// (cursor and function keys), named by its PC scan code. A default Key is no
// key: what pollKey gives when none is waiting.
class Key {
 public:
  constexpr Key() = default;
  static constexpr Key typed(char character) { return Key(Kind::typed, static_cast<std::uint8_t>(character)); }
  static constexpr Key typed(int character) { return Key(Kind::typed, static_cast<std::uint8_t>(character)); }
  static constexpr Key scan(ScanCode code) { return Key(Kind::scan, static_cast<std::uint8_t>(code)); }

  constexpr bool none() const { return kind_ == Kind::none; }
  // Whether the key types a character, and which: its code page 437 byte (0
  // for a key that types none).
  constexpr bool types() const { return kind_ == Kind::typed; }
  constexpr char character() const { return types() ? static_cast<char>(value_) : '\0'; }
  // The scan code of a key that types no character; 0 for every other key.
  constexpr std::uint8_t code() const { return kind_ == Kind::scan ? value_ : 0; }
  constexpr bool is(ScanCode code) const { return kind_ == Kind::scan && value_ == static_cast<std::uint8_t>(code); }
  // The ASCII letter `upper` (A to Z), typed in either case.
  constexpr bool isLetter(char upper) const {
    return types() && (value_ == static_cast<std::uint8_t>(upper) ||
                       value_ == static_cast<std::uint8_t>(upper + ('a' - 'A')));
  }

  constexpr bool operator==(const Key&) const = default;

 private:
  enum class Kind : std::uint8_t { none, typed, scan };
  constexpr Key(Kind kind, std::uint8_t value) : kind_(kind), value_(value) {}

  Kind kind_ = Kind::none;
  std::uint8_t value_ = 0;
};

}  // namespace lumaret
