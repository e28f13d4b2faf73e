#pragma once

#include <cstdint>
#include <vector>

#include "shadows/ShadowImage.h"

namespace lumaret {

// An 8-bit grey picture, row-major, top row first.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;

  std::uint8_t at(int column, int row) const { return grey[static_cast<std::size_t>(row) * width + column]; }
};

// The grey level of an intensity: 0 black, 1 (the mirror unobstructed) and
// above white.
std::uint8_t greyLevel(double intensity);

// The picture of a simulation, one grey level per intensity.
GreyPicture greyPicture(const ShadowImage& image);

}  // namespace lumaret
