#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumaret {

// Texts inside the program are bytes of code page 437, as on the screen, the
// printer and in the data files. These functions convert at the edges: source
// literals and device input arrive as UTF-8, screen dumps and terminals want it.

// The code page 437 codes the screens print by number: the two arrows of the
// c1 key hint and the µ of the units.
inline constexpr int arrowUpCode = 24;
inline constexpr int arrowDownCode = 25;
inline constexpr int microCode = 230;

// The Unicode character that code page 437 byte `code` stands for. Bytes 1 to 31
// and 127 are the glyphs of the PC character set (☺, ↑, ⌂ …); byte 0 is a blank.
char32_t codePointFromCp437(std::uint8_t code);

// The code page 437 byte of a Unicode character, or nothing when the code page
// has no such character. ASCII control characters map to themselves; the micro
// sign and the Greek mu both give 230, ß and β both 225.
std::optional<std::uint8_t> cp437FromCodePoint(char32_t codePoint);

// UTF-8 text to code page 437 bytes. Throws std::invalid_argument for malformed
// UTF-8 or a character the code page does not hold.
std::string cp437(std::string_view utf8);

// UTF-8 text to code page 437 bytes for showing it: a character the code page
// does not hold, a control character or malformed UTF-8 becomes "?".
std::string cp437Lenient(std::string_view utf8);

// A text a user may have written either way, such as the line of pfad.txt:
// when it holds a character beyond ASCII, is valid UTF-8 throughout and every
// character is one code page 437 has, the code page 437 form of it; any other
// text is taken to be code page 437 already and returned as it is.
std::string cp437FromEitherEncoding(std::string_view text);

// Code page 437 bytes to UTF-8 (every byte is representable).
std::string utf8FromCp437(std::string_view cp437Text);

// Appends the UTF-8 form of one code point to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

// Decodes the UTF-8 sequence at `pos`, advancing `pos`; nothing on malformed input.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos);

}  // namespace lumaret
