#pragma once

#include <array>
#include <cstdint>

namespace lumaret::testing {

// The default EGA/VGA 16-colour palette, colour numbers 0 to 15, as the screen
// is specified: black, blue, green, cyan, red, magenta, brown, light grey, dark
// grey, light blue, light green, light cyan, light red, light magenta, yellow,
// white. Written out here rather than taken from the console, so that a wrong
// colour there shows in the tests.
struct PaletteColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};
inline constexpr std::array<PaletteColour, 16> vgaPalette = {{
    {0, 0, 0},      {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
}};

}  // namespace lumaret::testing
