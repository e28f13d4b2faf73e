// The zone edges of a Couder mask against a published example, the data of
// each zone, the refusals of the data entry and the openings to cut.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "documents/CouderMask.h"
#include "documents/DocumentText.h"

namespace lumaret {
namespace {

constexpr double millimetresPerInch = 25.4;

// A printed value is right to its last printed digit when the computed one
// rounds to it: within half a unit of that digit.
void expectWithinPrintedDigits(double computed, double printed, int decimals) {
  EXPECT_LE(std::fabs(computed - printed), 0.5 * std::pow(10.0, -decimals) + 1e-12)
      << computed << " printed as " << printed;
}

TEST(CouderMask, EqualAreaEdgesReproduceThePublishedSixInchExample) {
  // A 6-inch mirror in 4 zones of equal area: 1.5, "about 2.12", 1.5 · √3 and
  // 3 inches (the worked example cited in docs/couder-mask.md).
  const std::vector<double> edges = equalAreaEdges(6 * millimetresPerInch, 4, 0);
  ASSERT_EQ(edges.size(), 5u);
  EXPECT_EQ(edges[0], 0);
  expectWithinPrintedDigits(edges[1] / millimetresPerInch, 1.5, 1);
  expectWithinPrintedDigits(edges[2] / millimetresPerInch, 2.12, 2);
  expectWithinPrintedDigits(edges[3] / millimetresPerInch, 1.5 * std::sqrt(3.0), 3);
  expectWithinPrintedDigits(edges[4] / millimetresPerInch, 3, 0);
  EXPECT_EQ(edges[4], 76.2);
}

TEST(CouderMask, EqualAreaEdgesAroundAnInnerEdgeEnclosEqualAreasToTheirRounding) {
  const std::vector<double> edges = equalAreaEdges(200, 7, 20);
  ASSERT_EQ(edges.size(), 8u);
  EXPECT_EQ(edges.front(), 20);
  EXPECT_EQ(edges.back(), 100);
  const double share = (100.0 * 100 - 20.0 * 20) / 7;
  for (std::size_t k = 1; k < edges.size(); ++k) {
    SCOPED_TRACE(k);
    // Each edge is rounded to 0.01 mm: an area (per π) off by at most 2 · r · 0.005 at either edge.
    EXPECT_NEAR(edges[k] * edges[k] - edges[k - 1] * edges[k - 1], share, 2 * 100 * 0.005 * 2);
    EXPECT_EQ(std::round(edges[k] * 100) / 100, edges[k]);
  }
}

TEST(CouderMask, EveryComputedEdgeReadsAsItsTwoDecimals) {
  // What the mask prints is what the user types: no 77.46000000000001.
  for (const double aperture : {100.0, 150.0, 152.4, 200.0, 254.0, 300.0, 406.4, 500.0, 1000.0}) {
    for (int zones = 1; zones <= maskMaxZones; ++zones) {
      for (const double edge : equalAreaEdges(aperture, zones, 0)) {
        const std::string text = shortestNumber(edge);
        const std::size_t point = text.find('.');
        EXPECT_TRUE(point == std::string::npos || text.size() - point - 1 <= 2) << aperture << " " << zones << " " << text;
      }
    }
  }
}

TEST(CouderMask, EachZoneHasItsMeanRadiusAndIdealReadings) {
  // R = 1000: h = 15 gives 0.225 mm (fixed source) and half that (moving).
  const CouderMask mask = couderMask(100, 500, {0, 30, 50});
  EXPECT_EQ(mask.radiusOfCurvature, 1000);
  ASSERT_EQ(mask.zones.size(), 2u);
  EXPECT_EQ(mask.zones[0].inner, 0);
  EXPECT_EQ(mask.zones[0].outer, 30);
  EXPECT_DOUBLE_EQ(mask.zones[0].meanRadius, 15);
  EXPECT_DOUBLE_EQ(mask.zones[0].fixedSourceReading, 0.225);
  EXPECT_DOUBLE_EQ(mask.zones[0].movingSourceReading, 0.1125);
  EXPECT_DOUBLE_EQ(mask.zones[1].meanRadius, 40);
  EXPECT_DOUBLE_EQ(mask.zones[1].fixedSourceReading, 1.6);
  EXPECT_DOUBLE_EQ(mask.zones[1].movingSourceReading, 0.8);
}

// The messages are the English ones: these tests do not read the locale.
TEST(CouderMask, NumbersTheDataEntryRefusesAreRefused) {
  struct Case {
    double aperture;
    double focalLength;
    std::vector<double> edges;
    const char* message;
  };
  const Case cases[] = {
      {0, 500, {0, 10}, "aperture makes no sense"},
      {1000.5, 5000, {0, 10}, "aperture makes no sense"},
      {100, 100, {0, 10}, "focal length makes no sense"},
      {100, 5001, {0, 10}, "focal length makes no sense"},
      {100, 500, {0}, "number of zones makes no sense"},
      {100, 500, std::vector<double>(22, 1), "number of zones makes no sense"},
      {100, 500, {-1, 10}, "inner edge of zone 1 makes no sense"},
      {100, 500, {0, 20, 20}, "outer edge of zone 2 makes no sense"},
      {100, 500, {0, 30, 20}, "outer edge of zone 2 makes no sense"},
      {100, 500, {0, 20, 50.01}, "outer edge of zone 2 makes no sense"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      couderMask(c.aperture, c.focalLength, c.edges);
      ADD_FAILURE() << "not refused";
    } catch (const MaskError& error) {
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
  EXPECT_THROW(equalAreaEdges(150, 0, 0), MaskError);
  EXPECT_THROW(equalAreaEdges(150, 21, 0), MaskError);
  EXPECT_THROW(equalAreaEdges(150, 5, 75), MaskError);
  // Twenty zones on a 0.5 mm mirror would round two edges onto one another.
  EXPECT_THROW(equalAreaEdges(0.5, 20, 0), MaskError);
}

TEST(CouderMask, OpeningsLieInTheirZonesWithWebsBetweenNeighbours) {
  const std::vector<CouderMask> masks = {
      couderMask(150, 1200, equalAreaEdges(150, 5, 0)),
      couderMask(300, 1500, equalAreaEdges(300, 20, 0)),
      couderMask(200, 1000, equalAreaEdges(200, 6, 35)),
      couderMask(100, 800, {0, 50}),
  };
  for (const CouderMask& mask : masks) {
    SCOPED_TRACE(std::to_string(mask.aperture) + " mm, " + std::to_string(mask.zones.size()) + " zones");
    const MaskLayout layout = maskLayout(mask);
    const std::size_t n = mask.zones.size();
    EXPECT_GT(layout.halfHeight, 0);
    // The paper ring between zones 1 and 2 must reach past the openings.
    if (n > 1) {
      EXPECT_LT(layout.halfHeight, mask.zones[1].inner);
    }
    std::vector<int> openings(n + 1, 0);
    std::vector<double> nearest(n + 1, 1e9);
    std::vector<double> farthest(n + 1, 0);
    for (const MaskOpening& opening : layout.openings) {
      ASSERT_GE(opening.zone, 1);
      ASSERT_LE(static_cast<std::size_t>(opening.zone), n);
      ++openings[opening.zone];
      const MaskZone& zone = mask.zones[opening.zone - 1];
      for (const PointMm& p : opening.outline) {
        const double radius = std::hypot(p.x, p.y);
        nearest[opening.zone] = std::min(nearest[opening.zone], radius);
        farthest[opening.zone] = std::max(farthest[opening.zone], radius);
        EXPECT_LE(std::fabs(p.y), layout.halfHeight + 1e-9);
        EXPECT_LE(radius, zone.outer + 1e-9);
      }
    }
    for (std::size_t k = 1; k <= n; ++k) {
      SCOPED_TRACE(k);
      const MaskZone& zone = mask.zones[k - 1];
      // One opening across the centre for a zone that reaches it, else a pair.
      EXPECT_EQ(openings[k], zone.inner + layout.web / 2 <= layout.halfHeight ? 1 : 2);
      if (k < n) {
        EXPECT_NEAR(farthest[k], zone.outer - layout.web / 2, 1e-9);
      }
      if (k > 1) {
        EXPECT_GE(nearest[k] + 1e-9, zone.inner + layout.web / 2);
      }
      if (k == n) {
        EXPECT_NEAR(farthest[k], mask.aperture / 2, 1e-9);
      }
    }
    if (n > 1) {
      EXPECT_GT(layout.web, 0);
      EXPECT_LE(layout.web, 1.0);
    }
  }
}

}  // namespace
}  // namespace lumaret
