#pragma once

#include <cmath>

#include "shadows/MeasuredSurface.h"
#include "shadows/ShadowImage.h"

namespace lumaret::testing {

inline ShadowTest sphereTest(double aperture, double radius, double reading, int zones = 5) {
  ShadowTest test;
  test.aperture = aperture;
  test.radiusOfCurvature = radius;
  for (int k = 0; k <= zones; ++k) test.zoneEdges.push_back(aperture / 2 * k / zones);
  test.meanReadings.assign(zones, reading);
  return test;
}

// The same zones with the readings the evaluation takes for a perfect
// paraboloid (H² / R at the mean radius H), offset by `offset`.
inline ShadowTest paraboloidTest(ShadowTest test, double offset) {
  for (std::size_t k = 0; k < test.meanReadings.size(); ++k) {
    const double mean = (test.zoneEdges[k] + test.zoneEdges[k + 1]) / 2;
    test.meanReadings[k] = offset + mean * mean / test.radiusOfCurvature;
  }
  return test;
}

// The mean intensity of the pixels whose middles lie between the radii
// `inner` and `outer` on the left (x < 0) or the right of the mirror.
struct HalfMeans {
  double left = 0;
  double right = 0;
  // (left − right) / (left + right): 0 when both halves are equally bright.
  double balance() const { return (left - right) / (left + right); }
};

inline HalfMeans halfMeans(const ShadowImage& image, double aperture, double inner, double outer) {
  const PupilGrid grid(image.size, aperture);
  double sums[2] = {0, 0};
  int counts[2] = {0, 0};
  for (int row = 0; row < image.size; ++row) {
    for (int column = 0; column < image.size; ++column) {
      const double x = grid.x(column);
      const double r = std::hypot(x, grid.y(row));
      if (r < inner || r > outer) continue;
      const int side = x < 0 ? 0 : 1;
      sums[side] += image.at(column, row);
      ++counts[side];
    }
  }
  return {sums[0] / counts[0], sums[1] / counts[1]};
}

}  // namespace lumaret::testing
