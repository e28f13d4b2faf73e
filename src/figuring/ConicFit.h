#pragma once

#include "record/TestRecord.h"

namespace lumaret {

// Where the light source of a Foucault test stands. A moving source travels
// with the knife-edge; the data entry doubles its readings, so that the means
// compare with those of a fixed source. A fixed source stands at the centre of
// curvature while the knife-edge moves.
enum class SourceMode { fixed, moving };

// The sag of the conic of vertex radius `radius` and conic constant `k` at
// height `h` (mm): z = h² / (R (1 + √(1 − (1 + K) h² / R²))). Throws
// std::domain_error where the conic does not reach the height (an ellipse
// narrower than h).
double conicSag(double radius, double k, double h);

// The ideal mean reading of the zone at height `h` of that conic, relative to
// the vertex's centre of curvature, as the data entry keeps it (a moving
// source's reading doubled). The normal at height h meets the axis at
// R − K · z(h). A moving source sees the zone dark where its light returns on
// itself, at that point: 2 · (−K · z). A fixed source at R sees it dark where
// the rays reflected at that normal cross the axis, found exactly by the law
// of reflection. Throws std::domain_error as conicSag.
double idealConicReading(double radius, double k, double h, SourceMode source);

// The zones a conic is fitted to: n zones with their edges 0 … n, their mean
// radii and mean readings 1 … n (mm), as the record holds them.
struct ConicZones {
  double radius = 0;  // R, mm
  SourceMode source = SourceMode::fixed;
  int zoneCount = 0;
  ZoneArray zoneEdge{};
  ZoneArray zoneMeanRadius{};
  ZoneArray meanReading{};
};

struct ConicFit {
  double k = 0;       // the conic constant
  double offset = 0;  // mm: the common offset of the readings, c1 of this fit
  // The readings less the fit's, zones 1 … n (mm, as the readings are held).
  ZoneArray readingResidual{};
};

// The K and offset whose ideal readings come closest to the mean readings, in
// least squares over the zones weighted by zone area (r_k² − r_{k−1}²). The
// offset is solved for each K (the weighted mean of the differences); K by
// Gauss–Newton from the paraxial solution, where every ideal reading is −K h²/R.
// Throws std::domain_error with fewer than two zones, edges that do not rise,
// or readings no conic of this radius fits (K beyond ±100, or an ellipse that
// does not reach the outer zone).
ConicFit fitConic(const ConicZones& zones);

// fitConic of one set of zones for many sets of mean readings (the spread's
// draws, each a refit): the checks of the zones, their weights and what the
// first step takes from them are worked out once. Every result is fitConic's
// to the bit, and it throws where fitConic throws.
class ConicFitter {
 public:
  // Throws std::domain_error as fitConic does for the zones.
  explicit ConicFitter(const ConicZones& zones);
  // fitConic of the zones with these mean readings (1 … n).
  ConicFit fit(const ZoneArray& meanReading) const;
  // fit(meanReading).k, without the offset and the residual.
  double conicConstant(const ZoneArray& meanReading) const;

 private:
  // K by Gauss–Newton, as fitConic finds it.
  double solve(const ZoneArray& meanReading) const;
  template <SourceMode source>
  double solveFor(const ZoneArray& meanReading) const;
  // Throws where the conic of constant k does not reach a zone.
  void requireReach(double k) const;

  double radius_;
  SourceMode source_;
  int n_;
  ZoneArray meanRadius_{};
  double radiusSquared_;
  ZoneArray weight_{};
  ZoneArray heightSquared_{};  // h²
  double weightTotal_ = 0;
  // The first step's slope over the paraxial readings: their weighted mean,
  // weight · (paraxial − mean) per zone and the sum of its squares.
  double paraxialMean_ = 0;
  ZoneArray paraxialWeighted_{};
  double paraxialSquares_ = 0;
};

}  // namespace lumaret
