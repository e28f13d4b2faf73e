#pragma once

namespace lumaret {

// A point on a page or on a drawing, in millimetres.
struct PointMm {
  double x = 0;
  double y = 0;
};

// Millimetres in PDF points (1/72 inch), the unit of the PDF's own coordinates.
inline constexpr double pointsPerMillimetre = 72.0 / 25.4;

}  // namespace lumaret
