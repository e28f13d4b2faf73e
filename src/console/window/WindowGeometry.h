#pragma once

namespace lumaret {

// Where the 640 × 480 surface stands in the window, in output pixels.
struct SurfaceRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const SurfaceRect&) const = default;
};

// The largest whole-number scale at which the surface fits into an area of
// width × height pixels; at least 1, even where the area is smaller.
int fittingScale(int width, int height);

// The scale the window opens with: the one asked for, made smaller where the
// surface would not fit onto the desktop's usable area of width × height
// pixels, and at least 1. An unknown desktop (0 × 0) keeps the asked scale.
int windowScale(int requested, int desktopWidth, int desktopHeight);

// The surface in an output of width × height pixels, centred with black borders
// around it: scaled by the largest whole number that fits, so every surface
// pixel is a square of output pixels; where even scale 1 does not fit, shrunk
// to the largest size that fits with the aspect kept. An empty output gives an
// empty rectangle.
SurfaceRect surfaceRect(int width, int height);

}  // namespace lumaret
