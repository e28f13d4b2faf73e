#pragma once

#include <array>
#include <cstdint>

namespace lumaret {

// The 8 × 16 glyphs of the 256 code page 437 characters, one byte a pixel row,
// the leftmost pixel in the highest bit. Generated at build time from GNU
// Unifont.
using Glyph = std::array<std::uint8_t, 16>;
extern const std::array<Glyph, 256> cp437Font;

}  // namespace lumaret
