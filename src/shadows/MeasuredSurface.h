#pragma once

#include <vector>

namespace lumaret {

// What the shadow pictures need of a test: the mirror's geometry and the zone
// readings on the scale of the report's row "Durchsch.Messung" (a moving light
// source's readings doubled, so that every reading is a fixed-source one).
struct ShadowTest {
  double aperture = 0;                // D, mm
  double radiusOfCurvature = 0;       // R, mm
  std::vector<double> zoneEdges;      // r[0] … r[n], mm, strictly increasing
  std::vector<double> meanReadings;   // M[1] … M[n] at index 0 … n−1, mm
  bool movingSource = false;          // the light source moves with the knife
};

// Where a zone from radius `inner` to `outer` nulls, as r²: a zone is read
// where its two halves look equally bright, that is where the light its parts
// send past the knife, in proportion to their area and their distance from
// the axis (the ray's offset at the knife), balances:
// ρ = ∫ r² · r² dr / ∫ r² dr = 3/5 (outer⁵ − inner⁵) / (outer³ − inner³).
// For a narrow zone this is the mean radius squared; for a middle zone from
// the centre it is 0.6 outer² instead of 0.25 outer².
double balanceRho(double inner, double outer);

// The measured surface of a test, as the returning light sees it: the
// reading at which each radius nulls, interpolated smoothly between the zones,
// and the wavefront that follows from it. Rotationally symmetric.
//
// The null reading ℓ is held as a natural cubic spline in ρ = r² through one
// point per zone, (balanceRho of its edges, M[k]), continued linearly beyond
// the first and last zone.
// A smooth surface of revolution is a smooth function of r², so the centre has
// no cusp; every conic (sphere, paraboloid, any constant) has ℓ linear in ρ,
// which the spline reproduces exactly, so a sphere stays a sphere and a
// paraboloid a paraboloid; and each zone nulls exactly at its own reading.
class MeasuredSurface {
 public:
  // Throws std::invalid_argument for a test that cannot be pictured (no zones,
  // D or R not positive, edges not increasing, an edge beyond the rim).
  explicit MeasuredSurface(const ShadowTest& test);

  double aperture() const { return aperture_; }
  double radiusOfCurvature() const { return radius_; }
  // The radius inside which the mirror is not measured and shown dark: the
  // inner edge of zone 1.
  double innerRadius() const { return innerRadius_; }
  bool movingSource() const { return movingSource_; }
  int zoneCount() const { return static_cast<int>(knotRho_.size()); }
  double zoneReading(int zone) const { return knotValue_.at(zone - 1); }

  // The reading (mm, on the report's scale) at which the radius √ρ nulls.
  double nullReading(double rho) const;
  // The same, for ρ near the last one asked: `segmentHint` (any number at
  // first) keeps the spline's segment between calls.
  double nullReading(double rho, int& segmentHint) const;
  // ∫₀^ρ nullReading, mm³.
  double nullReadingIntegral(double rho) const;
  // The optical path of the returning wavefront at radius √ρ against a sphere
  // centred on the axis at the reading `knife`, mm. Its slope sends the ray
  // from (x, y) to R·∇W = (x, y)·(ℓ(ρ) − knife) / R in the knife's plane.
  double wavefront(double rho, double knife) const {
    return (nullReadingIntegral(rho) - knife * rho) / (2 * radius_ * radius_);
  }
  // The centre of curvature of the surface's middle, on the reading scale:
  // the null reading continued to the axis.
  double centreReading() const { return nullReading(0); }

 private:
  int segment(double rho) const;
  double nullReadingIn(int segment, double rho) const;

  double aperture_ = 0;
  double radius_ = 0;
  double innerRadius_ = 0;
  bool movingSource_ = false;
  std::vector<double> knotRho_;
  std::vector<double> knotValue_;
  std::vector<double> secondDerivative_;  // of ℓ at the knots, 0 at both ends
  std::vector<double> integralAtKnot_;    // ∫₀^ρk ℓ
  double startSlope_ = 0;
  double endSlope_ = 0;
};

}  // namespace lumaret
