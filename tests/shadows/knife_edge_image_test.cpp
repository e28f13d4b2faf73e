#include "shadows/KnifeEdgeImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/shadow_support.h"

namespace lumaret {
namespace {

using testing::halfMeans;
using testing::paraboloidTest;
using testing::sphereTest;

constexpr double aperture = 200;
constexpr double radius = 2400;
constexpr int pixels = 128;

// A sphere with the knife at its centre of curvature, cutting the axis: evenly
// grey, the standard deviation of the intensity within 90 % of the radius at
// most 2 % of the mean, and the mean half the light.
TEST(KnifeEdgeImageTest, ASphereAtItsNullIsEvenlyGrey) {
  const MeasuredSurface sphere(sphereTest(aperture, radius, 1.5));
  KnifeSettings settings;
  settings.knife = 1.5;
  settings.pixels = pixels;
  const ShadowImage image = knifeEdgeImage(sphere, settings);
  const PupilGrid grid(pixels, aperture);
  double sum = 0, squares = 0;
  int count = 0;
  for (int row = 0; row < pixels; ++row) {
    for (int column = 0; column < pixels; ++column) {
      if (std::hypot(grid.x(column), grid.y(row)) > 0.9 * aperture / 2) continue;
      sum += image.at(column, row);
      squares += image.at(column, row) * image.at(column, row);
      ++count;
    }
  }
  const double mean = sum / count;
  const double deviation = std::sqrt(squares / count - mean * mean);
  EXPECT_NEAR(mean, 0.5, 0.02);
  EXPECT_LE(deviation, 0.02 * mean);
  // Outside the disc only the little light the knife bends there.
  EXPECT_LT(image.at(0, 0), 0.01);
}

// Inside focus the knife darkens the side it comes from (the left), outside
// focus the opposite side; a moving source changes nothing on this scale.
// A narrow slit, so that 3 mm of defocus carries the rays past its image.
TEST(KnifeEdgeImageTest, TheShadowComesFromTheExpectedSide) {
  const struct {
    double knife;
    bool moving;
    bool leftDark;
  } cases[] = {
      {1.5 - 3, false, true},
      {1.5 + 3, false, false},
      {1.5 - 3, true, true},
      {1.5 + 3, true, false},
  };
  for (const auto& c : cases) {
    ShadowTest test = sphereTest(aperture, radius, 1.5);
    test.movingSource = c.moving;
    KnifeSettings settings;
    settings.knife = c.knife;
    settings.pixels = pixels;
    settings.sourceWidth = 0.02;
    const auto halves = halfMeans(knifeEdgeImage(MeasuredSurface(test), settings), aperture, 30, 90);
    const double dark = c.leftDark ? halves.left : halves.right;
    const double bright = c.leftDark ? halves.right : halves.left;
    EXPECT_LT(dark, 0.25) << c.knife;
    EXPECT_GT(bright, 0.75) << c.knife;
  }
}

// The knife moved across at the null: the whole mirror darkens evenly,
// deeper the further it cuts, and is dark once it covers the slit's image.
TEST(KnifeEdgeImageTest, CuttingDeeperAtTheNullDarkensTheWholeMirror) {
  const MeasuredSurface sphere(sphereTest(aperture, radius, 1.5));
  KnifeSettings settings;
  settings.knife = 1.5;
  settings.pixels = pixels;
  double previous = 1;
  for (double lateral : {-0.08, -0.04, 0.0, 0.04, 0.08}) {
    settings.lateral = lateral;
    const auto halves = halfMeans(knifeEdgeImage(sphere, settings), aperture, 0, 80);
    const double mean = (halves.left + halves.right) / 2;
    EXPECT_LT(mean, previous) << lateral;
    EXPECT_NEAR(halves.balance(), 0, 0.02) << lateral;
    previous = mean;
  }
  settings.lateral = 0.2;
  const auto covered = halfMeans(knifeEdgeImage(sphere, settings), aperture, 0, 80);
  EXPECT_LT(covered.left + covered.right, 0.04);
}

// A paraboloid: every zone's halves are equally bright at the zone's reading,
// and better balanced there than 0.1 mm either side.
TEST(KnifeEdgeImageTest, EachZoneOfAParaboloidNullsAtItsReading) {
  const ShadowTest test = paraboloidTest(sphereTest(aperture, radius, 0, 6), 0.3);
  const MeasuredSurface surface(test);
  for (std::size_t k = 0; k < test.meanReadings.size(); ++k) {
    double balance[3];
    for (int step = -1; step <= 1; ++step) {
      KnifeSettings settings;
      settings.knife = test.meanReadings[k] + 0.1 * step;
      settings.pixels = pixels;
      balance[step + 1] = halfMeans(knifeEdgeImage(surface, settings), aperture, test.zoneEdges[k],
                                    test.zoneEdges[k + 1])
                              .balance();
    }
    EXPECT_LT(std::abs(balance[1]), std::abs(balance[0])) << "zone " << k + 1;
    EXPECT_LT(std::abs(balance[1]), std::abs(balance[2])) << "zone " << k + 1;
    // Inside the zone's null its inner part is still bright on the left.
    EXPECT_LT(balance[0], balance[2]) << "zone " << k + 1;
  }
}

// A knife however far across covers everything, however far back nothing:
// the same pictures as a knife just beyond the knife's plane on either side.
TEST(KnifeEdgeImageTest, AKnifeFarAcrossOrBackIsAsOneJustBeyondThePlane) {
  const MeasuredSurface sphere(sphereTest(aperture, radius, 1.5));
  KnifeSettings settings;
  settings.knife = 1.5;
  settings.pixels = 64;
  for (const double side : {1.0, -1.0}) {
    settings.lateral = side * 50;  // the plane spans 128 points of about 0.003 mm
    const ShadowImage beyond = knifeEdgeImage(sphere, settings);
    for (const double far : {1e12, 1e300}) {
      settings.lateral = side * far;
      EXPECT_EQ(knifeEdgeImage(sphere, settings).values, beyond.values) << side * far;
    }
  }
  settings.lateral = 1e300;
  const ShadowImage covered = knifeEdgeImage(sphere, settings);
  EXPECT_EQ(*std::max_element(covered.values.begin(), covered.values.end()), 0.0f);
}

TEST(KnifeEdgeImageTest, ThePictureHasTheSizeAskedForAndRefusesOthers) {
  const MeasuredSurface sphere(sphereTest(aperture, radius, 1));
  KnifeSettings settings;
  settings.pixels = 40;
  settings.sourcePoints = 3;
  settings.sourceShape = SourceShape::pinhole;
  const ShadowImage image = knifeEdgeImage(sphere, settings);
  EXPECT_EQ(image.size, 40);
  EXPECT_EQ(image.values.size(), 1600u);
  for (int pixelsAsked : {0, 15, 5000}) {
    settings.pixels = pixelsAsked;
    EXPECT_THROW(knifeEdgeImage(sphere, settings), std::invalid_argument) << pixelsAsked;
  }
  settings.pixels = 40;
  settings.sourceWidth = -1;
  EXPECT_THROW(knifeEdgeImage(sphere, settings), std::invalid_argument);
}

}  // namespace
}  // namespace lumaret
