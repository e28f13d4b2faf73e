#include "documents/CouderMask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Messages.h"

namespace lumaret {

namespace {

// The openings' half height: a tenth of the aperture, but inside the inner edge
// of zone 2, so that the ring of paper between zones 1 and 2 reaches beyond
// the openings and does not fall out.
constexpr double halfHeightPerAperture = 0.1;
constexpr double halfHeightPerInnerEdge = 0.8;
// The web between neighbouring openings: 1 mm, or a quarter of the narrowest
// zone when that is less.
constexpr double largestWeb = 1.0;
constexpr double webPerNarrowestZone = 0.25;
// Arcs become polygons with steps of at most this angle (rad): under 0.01 mm
// off the true arc up to a radius of 500 mm.
constexpr double arcStep = 0.01;

std::string number(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void checkMirror(double aperture, double focalLength) {
  if (!(aperture > 0 && aperture <= maskMaxAperture)) {
    throw MaskError(substitute(tr("aperture makes no sense: %s (0 < D ≤ 1000 mm)"), {number(aperture)}));
  }
  if (!(focalLength > aperture && focalLength <= maskMaxFocalLength)) {
    throw MaskError(substitute(tr("focal length makes no sense: %s (D < f ≤ 5000 mm)"), {number(focalLength)}));
  }
}

void checkZoneCount(std::size_t count) {
  if (count < 1 || count > static_cast<std::size_t>(maskMaxZones)) {
    throw MaskError(substitute(tr("number of zones makes no sense: %s (1 to 20)"), {std::to_string(count)}));
  }
}

// To the nearest 0.01 mm, as the double nearest to that decimal (77.46, not
// 77.46000000000001), so that it prints as the user types it.
double rounded(double value) {
  const double stepsPerMillimetre = std::round(1 / maskEdgeStep);
  return std::round(value * stepsPerMillimetre) / stepsPerMillimetre;
}

// The points of an arc of `radius` from angle `from` to `to`, both included.
void appendArc(std::vector<PointMm>& points, double radius, double from, double to, double xSign) {
  const int steps = std::max(8, static_cast<int>(std::ceil(std::fabs(to - from) / arcStep)));
  for (int i = 0; i <= steps; ++i) {
    const double angle = from + (to - from) * i / steps;
    points.push_back({xSign * radius * std::cos(angle), radius * std::sin(angle)});
  }
}

}  // namespace

std::vector<double> equalAreaEdges(double aperture, int zoneCount, double innerEdge) {
  if (!(aperture > 0 && aperture <= maskMaxAperture)) {
    throw MaskError(substitute(tr("aperture makes no sense: %s (0 < D ≤ 1000 mm)"), {number(aperture)}));
  }
  if (zoneCount < 1 || zoneCount > maskMaxZones) {
    throw MaskError(substitute(tr("number of zones makes no sense: %s (1 to 20)"), {std::to_string(zoneCount)}));
  }
  const double rim = aperture / 2;
  if (!(innerEdge >= 0 && innerEdge < rim)) {
    throw MaskError(substitute(tr("inner edge makes no sense: %s (0 to below D / 2)"), {number(innerEdge)}));
  }
  std::vector<double> edges;
  for (int k = 0; k <= zoneCount; ++k) {
    const double squared = innerEdge * innerEdge + (rim * rim - innerEdge * innerEdge) * k / zoneCount;
    edges.push_back(rounded(std::sqrt(squared)));
  }
  for (int k = 1; k <= zoneCount; ++k) {
    if (edges[k] <= edges[k - 1]) {
      throw MaskError(tr("zones too narrow: two edges fall together at 0.01 mm"));
    }
  }
  return edges;
}

CouderMask couderMask(double aperture, double focalLength, const std::vector<double>& edges) {
  checkMirror(aperture, focalLength);
  if (edges.empty()) throw MaskError(tr("no zone edges"));
  checkZoneCount(edges.size() - 1);
  if (!(edges.front() >= 0)) {
    throw MaskError(substitute(tr("inner edge of zone 1 makes no sense: %s"), {number(edges.front())}));
  }
  for (std::size_t k = 1; k < edges.size(); ++k) {
    if (!(edges[k] > edges[k - 1] && edges[k] <= aperture / 2)) {
      throw MaskError(substitute(tr("outer edge of zone %s makes no sense: %s (above the edge before, at most D / 2)"),
                                 {std::to_string(k), number(edges[k])}));
    }
  }
  CouderMask mask;
  mask.aperture = aperture;
  mask.focalLength = focalLength;
  mask.radiusOfCurvature = 2 * focalLength;
  mask.edges = edges;
  for (std::size_t k = 1; k < edges.size(); ++k) {
    MaskZone zone;
    zone.inner = edges[k - 1];
    zone.outer = edges[k];
    zone.meanRadius = (zone.inner + zone.outer) / 2;
    zone.fixedSourceReading = zone.meanRadius * zone.meanRadius / mask.radiusOfCurvature;
    zone.movingSourceReading = zone.fixedSourceReading / 2;
    mask.zones.push_back(zone);
  }
  return mask;
}

MaskLayout maskLayout(const CouderMask& mask) {
  MaskLayout layout;
  const std::size_t n = mask.zones.size();
  double halfHeight = mask.aperture * halfHeightPerAperture;
  double narrowest = mask.zones.front().outer - mask.zones.front().inner;
  for (std::size_t k = 1; k < n; ++k) {
    halfHeight = std::min(halfHeight, halfHeightPerInnerEdge * mask.zones[k].inner);
    narrowest = std::min(narrowest, mask.zones[k].outer - mask.zones[k].inner);
  }
  layout.halfHeight = halfHeight;
  layout.web = n > 1 ? std::min(largestWeb, webPerNarrowestZone * narrowest) : 0;

  for (std::size_t k = 0; k < n; ++k) {
    const MaskZone& zone = mask.zones[k];
    const double low = zone.inner + (k > 0 ? layout.web / 2 : 0);
    const double high = zone.outer - (k + 1 < n ? layout.web / 2 : 0);
    const int number = static_cast<int>(k + 1);
    const double outerAngle = std::asin(std::min(1.0, halfHeight / high));
    if (low <= halfHeight) {
      // Across the centre: both outer arcs, joined by the two chords.
      MaskOpening opening{number, {}};
      appendArc(opening.outline, high, -outerAngle, outerAngle, 1);
      appendArc(opening.outline, high, outerAngle, -outerAngle, -1);
      layout.openings.push_back(std::move(opening));
      continue;
    }
    const double innerAngle = std::asin(halfHeight / low);
    for (const double side : {1.0, -1.0}) {
      MaskOpening opening{number, {}};
      appendArc(opening.outline, high, -outerAngle, outerAngle, side);
      appendArc(opening.outline, low, innerAngle, -innerAngle, side);
      layout.openings.push_back(std::move(opening));
    }
  }
  return layout;
}

}  // namespace lumaret
