#pragma once

#include <cstdint>

#include "console/Surface.h"

namespace lumaret {

// Draws the straight line from (x1, y1) to (x2, y2) in `colour`. Coordinates are
// rounded to the nearest whole pixel, halves to even; the pixels are those of
// the Bresenham line between the rounded end points, both included, stepping
// from the first point (a pixel exactly halfway between two goes to the side of
// the first point). Only the part inside the surface is drawn, and the cost
// follows the visible part, however far away the end points lie. A NaN
// coordinate draws nothing. An infinite end point stands for the limit of the
// line: a ray parallel to the axis in which it is infinite; a line whose
// direction is undefined (both coordinates of a point infinite) draws nothing.
// End points beyond ±2^60 are first cut to a box of ±2^40 in long double
// arithmetic, so for them the choice of a pixel is only as exact as that.
void drawLineOnSurface(Surface& surface, float x1, float y1, float x2, float y2,
                       std::uint8_t colour);

}  // namespace lumaret
