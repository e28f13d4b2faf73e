#pragma once

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace lumaret::testing {

// A concave mirror of known shape and the knife-edge readings a Foucault test
// of it gives, by ray geometry alone: the surface is the conic of vertex radius
// R = 2 f and constant K, with an optional raised ring, its slope taken
// numerically. A moving source sees a zone dark where its normal meets the
// axis; a fixed source at R where the rays reflected there cross the axis.
struct SyntheticMirror {
  double aperture = 200;
  double focalLength = 1000;
  double conicConstant = -1;
  bool movingSource = false;
  std::vector<double> edges;  // the inner edge of zone 1, then the outer edges
  double offset = 0;          // mm added to every reading: the slide's zero
  // A raised ring: cos² in height over centre ± halfWidth, its top `ringHeight`
  // mm above the conic.
  double ringHeight = 0;
  double ringCentre = 0;
  double ringHalfWidth = 1;

  double radius() const { return 2 * focalLength; }

  // The conic of `aperture` at f/`focalRatio`, in `zones` zones of equal width
  // from `inner`.
  static SyntheticMirror conic(double aperture, double focalRatio, int zones, double k, bool moving,
                               double inner = 0);

  double sag(double h) const {
    const double r = radius();
    const double k1 = 1 + conicConstant;
    // The form without cancellation: (R − √(R² − (1 + K) h²)) / (1 + K) loses
    // the slope's last digits.
    const double conic = h * h / (r * (1 + std::sqrt(1 - k1 * h * h / (r * r))));
    double ring = 0;
    const double d = h - ringCentre;
    if (std::fabs(d) < ringHalfWidth) {
      const double c = std::cos(std::numbers::pi * d / (2 * ringHalfWidth));
      ring = ringHeight * c * c;
    }
    return conic + ring;
  }

  double slope(double h) const {
    constexpr double step = 1e-2;  // mm: small against the ring, large against rounding
    return (sag(h + step) - sag(h - step)) / (2 * step);
  }

  // The reading of the zone at height h as the user types it (in mm, a moving
  // source's not yet doubled), from the centre of curvature plus the offset.
  double reading(double h) const {
    const double z = sag(h);
    const double dz = slope(h);
    const double r = radius();
    if (movingSource) return z + h / dz - r + offset;
    // The ray from the source at (0, R) to the surface point, reflected about
    // the unit normal (−z', 1) / |…|, meets the axis.
    const double length = std::hypot(dz, 1.0);
    const double nh = -dz / length;
    const double nz = 1 / length;
    const double ah = -h;
    const double az = r - z;
    const double along = ah * nh + az * nz;
    const double bh = 2 * along * nh - ah;
    const double bz = 2 * along * nz - az;
    return z + (-h / bh) * bz - r + offset;
  }

  std::vector<double> meanRadii() const {
    std::vector<double> radii;
    for (std::size_t k = 1; k < edges.size(); ++k) radii.push_back((edges[k - 1] + edges[k]) / 2);
    return radii;
  }

  // The typed reading of every zone at its mean radius.
  std::vector<double> readings() const {
    std::vector<double> values;
    for (double h : meanRadii()) values.push_back(reading(h));
    return values;
  }
};

// `zones` edges of equal width from `inner` to the rim.
inline std::vector<double> evenEdges(double aperture, int zones, double inner = 0) {
  std::vector<double> edges;
  for (int k = 0; k <= zones; ++k) edges.push_back(inner + (aperture / 2 - inner) * k / zones);
  return edges;
}

inline SyntheticMirror SyntheticMirror::conic(double aperture, double focalRatio, int zones, double k, bool moving,
                                              double inner) {
  SyntheticMirror mirror;
  mirror.aperture = aperture;
  mirror.focalLength = aperture * focalRatio;
  mirror.conicConstant = k;
  mirror.movingSource = moving;
  mirror.edges = evenEdges(aperture, zones, inner);
  return mirror;
}

// "D 200 f/5, 8 zones, K -1, fixed" for a failure message.
inline std::string describeCase(double aperture, double focalRatio, int zones, double k, bool moving) {
  return "D " + std::to_string(aperture) + " f/" + std::to_string(focalRatio) + ", " + std::to_string(zones) +
         " zones, K " + std::to_string(k) + (moving ? ", moving" : ", fixed");
}

}  // namespace lumaret::testing
