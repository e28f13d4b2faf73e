#pragma once

#include <stdexcept>
#include <vector>

#include "documents/PageGeometry.h"

namespace lumaret {

// A mask that cannot be made from the given numbers; the message (UTF-8, in the
// language of the locale) says which number is wrong, as the data entry would
// refuse it.
class MaskError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The limits of the data entry, which the mask keeps so that its radii can be
// typed there.
inline constexpr double maskMaxAperture = 1000;
inline constexpr double maskMaxFocalLength = 5000;
inline constexpr int maskMaxZones = 20;
// Computed edges are rounded to this (mm): finer than a mask can be cut, and
// what is typed in the data entry is then exactly what was planned.
inline constexpr double maskEdgeStep = 0.01;

// The N + 1 zone edges of N zones of equal area between `innerEdge` and the rim:
// r(k) = √(r0² + k / N · ((D / 2)² − r0²)), k = 0 … N, each rounded to 0.01 mm.
// Throws MaskError for numbers the data entry refuses.
std::vector<double> equalAreaEdges(double aperture, int zoneCount, double innerEdge);

// One zone of the mask: its edges, the mean radius the evaluation uses
// ((inner + outer) / 2) and the ideal knife-edge reading there, relative to the
// paraxial centre of curvature: h² / R with a fixed light source, h² / 2R with
// a light source that moves with the knife-edge (what is read, before the
// program doubles it).
struct MaskZone {
  double inner = 0;
  double outer = 0;
  double meanRadius = 0;
  double fixedSourceReading = 0;
  double movingSourceReading = 0;
};

struct CouderMask {
  double aperture = 0;
  double focalLength = 0;
  double radiusOfCurvature = 0;  // 2 · f, as the data entry sets it
  std::vector<double> edges;     // r0 … rN
  std::vector<MaskZone> zones;   // zones 1 … N at 0 … N − 1
};

// The mask for the given edges r0 … rN, checked as the data entry checks them:
// 0 < D ≤ 1000, D < f ≤ 5000, 1 to 20 zones, 0 ≤ r0, each edge above the one
// before, the last at most D / 2. Throws MaskError.
CouderMask couderMask(double aperture, double focalLength, const std::vector<double>& edges);

// One opening to cut, as a closed outline in mm around the mirror's centre
// (x to the right, y up).
struct MaskOpening {
  int zone = 0;  // 1 … N
  std::vector<PointMm> outline;
};

// The openings of the classic screen: for every zone a pair left and right of
// the centre on the horizontal diameter, between the zone's two edges and two
// chords at ±halfHeight. Where two zones meet, a web `web` mm wide (half from
// each) keeps the openings apart so that the screen holds together; the zone
// edges themselves and so the mean radii are unchanged. A zone that reaches
// the centre has one opening across it.
struct MaskLayout {
  double halfHeight = 0;
  double web = 0;
  std::vector<MaskOpening> openings;
};

MaskLayout maskLayout(const CouderMask& mask);

}  // namespace lumaret
