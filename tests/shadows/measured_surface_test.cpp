/*
 * Checks the null-reading curve that a MeasuredSurface builds from zone edges and mean readings.
 * The tests work in rho, the squared mirror radius in mm²: balanceRho turns two zone edges into
 * the rho at which that zone's reading must hold. From there they compare the curve, its integral
 * and its centre value with closed formulas or with each other. The last test covers input that
 * the constructor must refuse.
 */
#include "shadows/MeasuredSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace lumaret {
namespace {

constexpr double radius = 2400;

// The aperture of 200 puts the rim at 100 mm, the limit for the edges passed in.
ShadowTest testWith(std::vector<double> edges, std::vector<double> readings) {
  ShadowTest test;
  test.aperture = 200;
  test.radiusOfCurvature = radius;
  test.zoneEdges = std::move(edges);
  test.meanReadings = std::move(readings);
  return test;
}

TEST(MeasuredSurfaceTest, EachZoneNullsAtItsReading) {
  const std::vector<double> edges{10, 35, 55, 70, 82, 92, 100};
  const std::vector<double> readings{1.2, 1.9, 2.1, 3.4, 3.3, 4.8};
  const MeasuredSurface surface(testWith(edges, readings));
  for (std::size_t k = 0; k < readings.size(); ++k) {
    EXPECT_NEAR(surface.nullReading(balanceRho(edges[k], edges[k + 1])), readings[k], 1e-12);
  }
}

// Any conic has a null reading linear in r², which the spline keeps exactly,
// between the zones and beyond them.
TEST(MeasuredSurfaceTest, AParaboloidStaysAParaboloid) {
  const std::vector<double> edges{0, 30, 50, 65, 78, 90, 100};
  std::vector<double> readings;
  // Readings lie on 0.7 + rho / 2400, so at r = 60 the surface must give 0.7 + 3600 / 2400 = 2.2.
  for (std::size_t k = 1; k < edges.size(); ++k) {
    readings.push_back(0.7 + balanceRho(edges[k - 1], edges[k]) / radius);
  }
  const MeasuredSurface surface(testWith(edges, readings));
  for (double r = 0; r <= 100; r += 7.5) {
    const double rho = r * r;
    EXPECT_NEAR(surface.nullReading(rho), 0.7 + rho / radius, 1e-12) << r;
    EXPECT_NEAR(surface.nullReadingIntegral(rho), 0.7 * rho + rho * rho / (2 * radius), 1e-9) << r;
  }
  EXPECT_NEAR(surface.centreReading(), 0.7, 1e-12);
}

// The integral is that of the spline: its difference quotient gives the null
// reading back, across the knots and outside them.
TEST(MeasuredSurfaceTest, TheWavefrontIsTheIntegralOfTheNullReading) {
  const MeasuredSurface surface(testWith({5, 40, 60, 80, 100}, {1.0, 2.5, 2.2, 4.0}));
  constexpr double step = 1e-3;
  // Starts at rho = 1, inside the first edge's 25, and ends at 9991, just short of the rim's
  // 10000.
  for (double rho = 1; rho < 10000; rho += 333) {
    const double quotient =
        (surface.nullReadingIntegral(rho + step) - surface.nullReadingIntegral(rho - step)) / (2 * step);
    EXPECT_NEAR(quotient, surface.nullReading(rho), 1e-6) << rho;
  }
}

TEST(MeasuredSurfaceTest, BalanceRadiusOfNarrowAndCentralZones) {
  // The squared edges are 9980.01 and 10020.01, so the tolerance accepts only their middle.
  EXPECT_NEAR(balanceRho(99.9, 100.1), 100.0 * 100.0, 0.05);
  EXPECT_DOUBLE_EQ(balanceRho(0, 50), 0.6 * 2500);
}

TEST(MeasuredSurfaceTest, RefusesWhatCannotBePictured) {
  const struct {
    const char* what;
    ShadowTest test;
  } cases[] = {
      {"no zones", testWith({0}, {})},
      {"edges not increasing", testWith({0, 50, 50}, {1, 1})},
      {"edge beyond the rim", testWith({0, 50, 120}, {1, 1})},
      {"reading not finite", testWith({0, 100}, {NAN})},
      {"readings and edges disagree", testWith({0, 50, 100}, {1})},
  };
  for (const auto& c : cases) EXPECT_THROW(MeasuredSurface{c.test}, std::invalid_argument) << c.what;
  // Edges and reading are valid here, leaving the zero radius as the sole reason to throw.
  ShadowTest noRadius = testWith({0, 100}, {1});
  noRadius.radiusOfCurvature = 0;
  EXPECT_THROW(MeasuredSurface{noRadius}, std::invalid_argument);
}

}  // namespace
}  // namespace lumaret
