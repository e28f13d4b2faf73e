#pragma once

#include "shadows/KnifeEdgeImage.h"
#include "shadows/MeasuredSurface.h"
#include "shadows/ShadowImage.h"

namespace lumaret {

inline constexpr double millimetresPerInch = 25.4;
// The Ronchi test's slit: narrow against the grating's stripes (0.13 mm at
// 100 lines per inch), which a knife's 0.2 mm would blur away.
inline constexpr double defaultRonchiSourceWidth = 0.02;

struct RonchiSettings {
  double linesPerInch = 100;  // the grating's lines (one dark and one clear stripe each)
  // The grating's distance from the centre of curvature of the mirror's middle
  // (mm on the slide, positive away from the mirror). A moving source moves
  // with it, which doubles the effect, as it doubles the readings.
  double offset = 0;
  int pixels = defaultPictureSize;
  double sourceWidth = defaultRonchiSourceWidth;  // mm, across the grating's lines
};

// The grating's position on the reading scale of the report.
double gratingReading(const MeasuredSurface& surface, double offset);

// The Ronchigram of the surface, by geometric optics: the ray from each point
// of the mirror meets the grating at (x, y)·(ℓ(ρ) − grating) / R; the picture
// there is the share of the slit's image that falls on clear stripes (the
// grating's lines parallel to the knife's edge, a clear stripe on the axis),
// averaged over 3 × 3 points of each pixel. Throws std::invalid_argument for
// settings out of range (fewer than 16 or more than 4096 pixels, no lines, a
// negative width).
ShadowImage ronchigram(const MeasuredSurface& surface, const RonchiSettings& settings);

}  // namespace lumaret
