#include "shadows/Ronchigram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/shadow_support.h"

namespace lumaret {
namespace {

using testing::paraboloidTest;
using testing::sphereTest;

constexpr double aperture = 200;
constexpr double radius = 2400;
constexpr int pixels = 200;

// The x (mm) where a row crosses from clear to dark or back, left to right.
std::vector<double> crossings(const ShadowImage& image, int row) {
  const PupilGrid grid(image.size, aperture);
  std::vector<double> found;
  for (int column = 1; column < image.size; ++column) {
    const double a = image.at(column - 1, row) - 0.5;
    const double b = image.at(column, row) - 0.5;
    const double r = std::hypot(grid.x(column), grid.y(row));
    if (r > 0.95 * aperture / 2 || (a < 0) == (b < 0)) continue;
    found.push_back(grid.x(column - 1) + a / (a - b) * grid.pixel);
  }
  return found;
}

int rowAt(double y) { return static_cast<int>(std::lround(pixels / 2.0 - y / PupilGrid(pixels, aperture).pixel - 0.5)); }

// A sphere: straight bands, evenly spaced by the grating's period over the
// offset's lever (R / offset), the moving source's twice as dense.
TEST(RonchigramTest, ASphereShowsStraightEvenBands) {
  const struct {
    double linesPerInch;
    double offset;
    bool moving;
  } cases[] = {{100, 12, false}, {200, -8, false}, {100, 6, true}};
  for (const auto& c : cases) {
    ShadowTest test = sphereTest(aperture, radius, 2.0);
    test.movingSource = c.moving;
    RonchiSettings settings;
    settings.linesPerInch = c.linesPerInch;
    settings.offset = c.offset;
    settings.pixels = pixels;
    settings.sourceWidth = 0.02;
    const ShadowImage image = ronchigram(MeasuredSurface(test), settings);
    const double lever = std::abs(c.offset) * (c.moving ? 2 : 1) / radius;
    const double stripe = 25.4 / c.linesPerInch / 2 / lever;  // mm on the mirror
    const std::vector<double> middle = crossings(image, pixels / 2);
    ASSERT_GE(middle.size(), 3u);
    EXPECT_NEAR(static_cast<double>(middle.size()), 0.95 * aperture / stripe, 1.5);
    for (std::size_t i = 1; i < middle.size(); ++i) {
      EXPECT_NEAR(middle[i] - middle[i - 1], stripe, 0.02 * stripe);
    }
    // The same crossings half-way up: the bands are straight.
    const std::vector<double> upper = crossings(image, rowAt(40));
    for (double x : upper) {
      double nearest = 1e9;
      for (double m : middle) nearest = std::min(nearest, std::abs(m - x));
      EXPECT_LT(nearest, 0.5);
    }
  }
}

// A paraboloid: inside the centre of curvature the bands bow outwards (a band
// lies furthest from the axis on the middle row), outside it inwards.
TEST(RonchigramTest, AParaboloidsBandsCurveAsTheOffsetSays) {
  const MeasuredSurface surface(paraboloidTest(sphereTest(aperture, radius, 0, 8), 1.0));
  for (double offset : {-4.0, 8.0}) {
    RonchiSettings settings;
    settings.linesPerInch = 100;
    settings.offset = offset;
    settings.pixels = pixels;
    settings.sourceWidth = 0.02;
    const ShadowImage image = ronchigram(surface, settings);
    const std::vector<double> middle = crossings(image, pixels / 2);
    const std::vector<double> upper = crossings(image, rowAt(50));
    ASSERT_FALSE(middle.empty());
    ASSERT_FALSE(upper.empty());
    // The outermost crossing right of the axis on the upper row, and the same
    // band on the middle row: the crossing nearest it.
    const double up = upper.back();
    double mid = middle.front();
    for (double m : middle) {
      if (std::abs(m - up) < std::abs(mid - up)) mid = m;
    }
    ASSERT_GT(up, 0);
    if (offset < 0) {
      EXPECT_GT(mid, up + 0.5) << "inside: bowed outwards";
    } else {
      EXPECT_LT(mid, up - 0.5) << "outside: bowed inwards";
    }
  }
}

}  // namespace
}  // namespace lumaret
