#pragma once

#include <vector>

namespace lumaret {

// A square picture of the mirror as seen from the knife: `values` holds
// size × size intensities, row-major, top row first, the mirror's +x to the
// right. 1 is the brightness of the mirror with nothing in the way.
struct ShadowImage {
  int size = 0;
  std::vector<float> values;

  float at(int column, int row) const { return values[static_cast<std::size_t>(row) * size + column]; }
};

// The mirror's disc fills this part of the picture's width, centred, so that
// the bright diffraction ring at its rim stays inside the picture.
inline constexpr double discFraction = 0.9375;

// The mirror's coordinates (mm, +y up) of the middle of a pixel of a picture
// of `size` pixels showing a mirror of diameter `aperture`.
struct PupilGrid {
  int size = 0;
  double pixel = 0;  // mm per pixel on the mirror

  PupilGrid(int pictureSize, double aperture)
      : size(pictureSize), pixel(aperture / (pictureSize * discFraction)) {}
  double x(int column) const { return (column + 0.5 - size / 2.0) * pixel; }
  double y(int row) const { return (size / 2.0 - row - 0.5) * pixel; }
};

}  // namespace lumaret
