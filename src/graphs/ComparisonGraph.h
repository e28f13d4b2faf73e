#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "procedures/Session.h"

namespace lumaret {

// Several tests of one mirror in one diagram: the surface of each against the
// report's reference paraboloid, at the zone edges its values belong to, each
// test in its own colour with its name and date in the legend.

inline constexpr std::size_t maxComparedTests = 8;
// The colours of the tests in order: light blue, yellow, light green, light
// red, light cyan, light magenta, white, brown.
inline constexpr std::array<int, maxComparedTests> comparisonColours = {9, 14, 10, 12, 11, 13, 15, 6};

struct ComparisonCurve {
  std::string name;  // code page 437
  std::string date;
  double aperture = 0;          // mm
  std::vector<double> radius;   // mm: the zone edges 0 … n
  std::vector<double> surface;  // mm at those edges, high > 0
};

// Where the diagram puts a point: x from the largest aperture of the tests (the
// rim of the widest at x = 600), y about the middle line, the largest
// |surface| of all at 180 pixels from it, high above.
struct ComparisonScale {
  double xScale = 0;  // pixels per mm
  double yScale = 0;  // pixels per mm of surface
  double x(double radius) const { return radius * xScale; }
  double y(double surface) const;
};
ComparisonScale comparisonScale(std::span<const ComparisonCurve> curves);

// Clears the screen and draws the first maxComparedTests curves.
void drawComparisonGraph(Session& session, std::span<const ComparisonCurve> curves);

}  // namespace lumaret
