/*
 * Compares the set of pixels that drawLineOnSurface lights on a fresh surface with an expected
 * set. The expectation is listed by hand for short lines and edges, comes from a step-by-step walk
 * for lines of moderate length, and from a closed formula for end points too far away to walk.
 * Both references take whole end points, so tests with fractional ones first round them half to
 * even, as the drawing is expected to do. The random tests use fixed seeds, so a failing line
 * comes up again on the next run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "console/ConsoleGraphics.h"
#include "console/Surface.h"

namespace lumaret {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// A pixel counts as drawn when it is not 0, so this relies on a new surface being all 0 and on the
// colour 12 being non-zero.
Pixels drawn(float x1, float y1, float x2, float y2) {
  Surface surface;
  drawLineOnSurface(surface, x1, y1, x2, y2, 12);
  Pixels pixels;
  for (int y = 0; y < Surface::height; ++y) {
    for (int x = 0; x < Surface::width; ++x) {
      if (surface.pixel(x, y) != 0) pixels.insert({x, y});
    }
  }
  return pixels;
}

// The textbook walk of the whole line from the first point (ties stay on the
// first point's side), kept where it is on the surface.
Pixels walked(int x1, int y1, int x2, int y2) {
  Pixels pixels;
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  const int sx = x2 < x1 ? -1 : 1;
  const int sy = y2 < y1 ? -1 : 1;
  const bool xMajor = dx >= dy;
  const int n = xMajor ? dx : dy;
  const int m = xMajor ? dy : dx;
  int a = 0;
  int b = 0;
  // The minor axis steps only when this is above 0, so an exact tie stays on the first point's
  // side. From (0,0) to (2,1), n = 2 and m = 1 start it at 0: the walk plots (1,0), the value is
  // then 2, and the next pixel is (2,1).
  int decision = 2 * m - n;
  for (int k = 0; k <= n; ++k) {
    const int x = x1 + sx * (xMajor ? a : b);
    const int y = y1 + sy * (xMajor ? b : a);
    // Pixels off the surface are dropped only after the step is computed, so clipping cannot shift
    // the visible ones.
    if (x >= 0 && x < Surface::width && y >= 0 && y < Surface::height) pixels.insert({x, y});
    ++a;
    if (decision > 0) {
      ++b;
      decision -= 2 * n;
    }
    decision += 2 * m;
  }
  return pixels;
}

TEST(DrawLine, EndPointsRoundToTheNearestPixelWithHalvesToEven) {
  const struct {
    float from;
    int expected;
  } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.49f, 3}, {3.51f, 4}, {-0.5f, 0}, {-1.5f, -2}};
  for (const auto& c : cases) {
    // A vertical line at x = from, rows 10 to 12.
    Pixels expected;
    // -1.5 rounds to column -2, which is off the surface, so nothing is expected there.
    if (c.expected >= 0) {
      for (int y = 10; y <= 12; ++y) expected.insert({c.expected, y});
    }
    EXPECT_EQ(drawn(c.from, 10, c.from, 12), expected) << "x = " << c.from;
  }
}

TEST(DrawLine, BothEndPointsAndTiesTowardTheFirstPoint) {
  EXPECT_EQ(drawn(5, 5, 5, 5), (Pixels{{5, 5}}));
  EXPECT_EQ(drawn(0, 0, 2, 1), (Pixels{{0, 0}, {1, 0}, {2, 1}}));
  // The same line as above from its other end: the tie now falls on (1,1) instead of (1,0), so the
  // end points must not be swapped freely.
  EXPECT_EQ(drawn(2, 1, 0, 0), (Pixels{{2, 1}, {1, 1}, {0, 0}}));
  EXPECT_EQ(drawn(10, 10, 13, 13), (Pixels{{10, 10}, {11, 11}, {12, 12}, {13, 13}}));
  EXPECT_EQ(drawn(3, 7, 3, 4), (Pixels{{3, 4}, {3, 5}, {3, 6}, {3, 7}}));
}

TEST(DrawLine, ClippedLinesKeepThePixelsOfTheWholeLine) {
  std::mt19937 random(42);
  // Reaches 700 columns beyond both sides, and the rows 600 beyond top and bottom, so lines may
  // start, end or lie wholly outside.
  std::uniform_int_distribution<int> xs(-700, 1340);
  std::uniform_int_distribution<int> ys(-600, 1080);
  for (int i = 0; i < 3000; ++i) {
    const int x1 = xs(random), y1 = ys(random), x2 = xs(random), y2 = ys(random);
    ASSERT_EQ(drawn(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                    static_cast<float>(y2)),
              walked(x1, y1, x2, y2))
        << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
  }
}

TEST(DrawLine, EdgesOfTheSurface) {
  Pixels top;
  Pixels right;
  for (int x = 0; x < 640; ++x) top.insert({x, 0});
  for (int y = 0; y < 480; ++y) right.insert({639, y});
  EXPECT_EQ(drawn(-10, 0, 700, 0), top);
  EXPECT_EQ(drawn(639, 500, 639, -3), right);
  // Rows -5 to 900 span the whole height, but every column is negative; the next line starts at
  // 640, the first column past the right edge.
  EXPECT_TRUE(drawn(-5, -5, -1, 900).empty());
  EXPECT_TRUE(drawn(640, 0, 700, 479).empty());
}

TEST(DrawLine, HugeAndInfiniteCoordinatesDrawOnlyTheVisiblePart) {
  const float inf = std::numeric_limits<float>::infinity();
  Pixels row100;
  for (int x = 0; x < 640; ++x) row100.insert({x, 100});
  Pixels diagonal;
  for (int i = 0; i < 480; ++i) diagonal.insert({i, i});
  Pixels rayRight;
  for (int x = 100; x < 640; ++x) rayRight.insert({x, 100});

  EXPECT_EQ(drawn(-1e9f, 100, 1e9f, 100), row100);
  EXPECT_EQ(drawn(-1e9f, -1e9f, 1e9f, 1e9f), diagonal);
  EXPECT_EQ(drawn(1e30f, 1e30f, -1e30f, -1e30f), diagonal);
  EXPECT_EQ(drawn(-inf, 100, inf, 100), row100);
  EXPECT_EQ(drawn(100, 100, inf, 100), rayRight);
  EXPECT_EQ(drawn(inf, 250, 100, 100), rayRight);  // the limit of a line to x = ∞
  // With both coordinates of an end infinite, or both ends infinite on different rows, no slope
  // can be worked out, and nothing is drawn.
  EXPECT_TRUE(drawn(100, 100, inf, inf).empty());
  EXPECT_TRUE(drawn(-inf, 100, inf, 200).empty());
  EXPECT_TRUE(drawn(-1e9f, -1e9f, -1e9f, 1e9f).empty());

  // A steep line far to one side crosses the screen at a computable place.
  const Pixels steep = drawn(320, -1e9f, 320, 1e9f);
  // One pixel for each of the 480 rows; pairs sort by column first, so begin() holds the leftmost
  // column.
  EXPECT_EQ(steep.size(), 480u);
  EXPECT_EQ(steep.begin()->first, 320);
}

// The pixels of the line between whole end points by the closed form: for
// every step k of the major axis that lies on the surface, the minor offset
// ceil((2km − n) / 2n). Fit for lines far too long to walk.
Pixels closedForm(long long x1, long long y1, long long x2, long long y2) {
  // With end points near 1e17, k and m can reach about 2e17 and 2km about 8e34, far beyond 64
  // bits.
  __extension__ typedef __int128 Wide;
  Pixels pixels;
  const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  const Wide a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  const Wide da = xMajor ? x2 - x1 : y2 - y1, db = xMajor ? y2 - y1 : x2 - x1;
  const Wide n = da < 0 ? -da : da, m = db < 0 ? -db : db;
  const int aStep = da < 0 ? -1 : 1, bStep = db < 0 ? -1 : 1;
  for (int a = 0; a < (xMajor ? Surface::width : Surface::height); ++a) {
    // Steps from the first point to this column or row; outside 0 to n the line does not reach it.
    const Wide k = (a - a1) * aStep;
    if (k < 0 || k > n) continue;
    Wide offset = 0;
    if (n != 0) {
      const Wide numerator = 2 * k * m - n;
      offset = numerator / (2 * n);
      // Division truncates toward zero, which is already the ceiling for a negative numerator, so
      // only a positive one with a remainder is raised. With n = 2 and m = 1, k = 1 gives 0/4 = 0
      // and k = 2 gives 2/4, raised to 1.
      if (numerator % (2 * n) != 0 && numerator > 0) ++offset;
    }
    const Wide b = b1 + bStep * offset;
    if (b < 0 || b >= (xMajor ? Surface::height : Surface::width)) continue;
    pixels.insert(xMajor ? std::pair<int, int>{a, static_cast<int>(b)} : std::pair<int, int>{static_cast<int>(b), a});
  }
  return pixels;
}

TEST(DrawLine, FractionalAndFarEndPointsGiveThePixelsOfTheWholeLine) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-200, 840);
  // Fractions, halves among them, round to the nearest whole pixel first.
  for (int i = 0; i < 2000; ++i) {
    float c[4];
    // Quarters make exact halves common; the 0.001 in every fifth round pushes them off the tie,
    // so 2.5 rounds to 2 but 2.501 to 3.
    for (float& v : c) v = std::round(across(random) * 4) / 4 + (i % 5 == 0 ? 0.001f : 0);
    const auto whole = [](float v) { return static_cast<int>(std::nearbyint(v)); };
    ASSERT_EQ(drawn(c[0], c[1], c[2], c[3]), walked(whole(c[0]), whole(c[1]), whole(c[2]), whole(c[3])))
        << "(" << c[0] << ", " << c[1] << ") to (" << c[2] << ", " << c[3] << ")";
  }
  // Lines through the surface with end points up to 1e17 pixels away.
  std::uniform_real_distribution<double> angle(0, 2 * std::acos(-1.0));
  for (double reach : {1e3, 1e6, 1e12, 1e17}) {
    std::uniform_real_distribution<double> distance(reach / 10, reach);
    for (int i = 0; i < 300; ++i) {
      const double px = across(random), py = across(random), t = angle(random);
      const double d1 = distance(random), d2 = distance(random);
      // The ends lie on opposite sides of (px, py), so the line passes close to a point on or near
      // the surface. Near 1e17 neighbouring floats are billions apart, so the expectation below
      // starts from these floats and not from the doubles.
      const float c[4] = {static_cast<float>(px + d1 * std::cos(t)), static_cast<float>(py + d1 * std::sin(t)),
                          static_cast<float>(px - d2 * std::cos(t)), static_cast<float>(py - d2 * std::sin(t))};
      const auto whole = [](float v) { return static_cast<long long>(std::nearbyint(static_cast<long double>(v))); };
      ASSERT_EQ(drawn(c[0], c[1], c[2], c[3]), closedForm(whole(c[0]), whole(c[1]), whole(c[2]), whole(c[3])))
          << std::setprecision(10) << "(" << c[0] << ", " << c[1] << ") to (" << c[2] << ", " << c[3] << ")";
    }
  }
}

TEST(DrawLine, NanDrawsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(drawn(nan, 0, 10, 10).empty());
  EXPECT_TRUE(drawn(0, 0, 10, nan).empty());
}

}  // namespace
}  // namespace lumaret
