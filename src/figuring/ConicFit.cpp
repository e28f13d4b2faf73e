#include "figuring/ConicFit.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <stdexcept>

#include "base/Messages.h"

namespace lumaret {

namespace {

// The conic constants the fit accepts: far beyond any mirror (a sphere is 0,
// a paraboloid −1), near enough that a fit that runs off says so.
constexpr double largestConicConstant = 100;
// The step in K of the numerical derivative of an ideal reading. The readings
// are nearly linear in K, so the central difference is exact for a wide step,
// and a wide step keeps rounding out of the derivative: rounding there would
// make the Gauss–Newton steps jitter where the readings leave a residual.
constexpr double derivativeStep = 1e-3;
// Gauss–Newton stops when K moves less than this, or after the steps allowed;
// the ideal readings are nearly linear in K, so two or three steps reach it.
// Far below what readings can tell, and above the rounding of the step.
constexpr double convergedStep = 1e-11;
constexpr int maximumSteps = 50;

void checkZones(const ConicZones& zones) {
  if (zones.zoneCount < 2 || zones.zoneCount > maxZones) {
    throw std::domain_error(tr("the conic constant needs at least two zones"));
  }
  if (!(zones.radius > 0)) throw std::domain_error(tr("radius of curvature not positive"));
  if (!(zones.zoneEdge[0] >= 0)) throw std::domain_error(tr("inner zone edge negative"));
  for (int zone = 1; zone <= zones.zoneCount; ++zone) {
    if (!(zones.zoneEdge[zone] > zones.zoneEdge[zone - 1])) {
      throw std::domain_error(tr("zone edges not ascending"));
    }
  }
}

[[noreturn]] void conicDoesNotReach() { throw std::domain_error(tr("the conic does not reach the zone")); }

// The sag of conicSag with R², 1 + K and h² given: the refits take them from
// values worked out once, the same numbers conicSag works out.
[[gnu::always_inline]] inline double sagWith(double radius, double radiusSquared, double onePlusK, double h, double heightSquared) {
  const double root = 1 - onePlusK * h * h / radiusSquared;
  if (!(root >= 0)) conicDoesNotReach();
  return heightSquared / (radius * (1 + std::sqrt(root)));
}

// idealConicReading with R², 1 + K and h² given, for one kind of source: the
// refits' loops over the zones hold no branch on it, and the three readings
// of a zone are worked on side by side.
template <SourceMode source>
[[gnu::always_inline]] inline double idealReadingFor(double radius, double radiusSquared, double k, double onePlusK,
                                                     double h, double heightSquared) {
  if (h == 0) return 0;
  const double z = sagWith(radius, radiusSquared, onePlusK, h, heightSquared);
  // The point where the normal at (h, z) meets the axis, from the vertex.
  const double normalFoot = radius - k * z;
  if (source == SourceMode::moving) return 2 * (normalFoot - radius);
  // The unit normal from the surface towards the axis, the ray from the surface
  // to the source at R on the axis, and that ray reflected about the normal.
  const double normalH = -h;
  const double normalZ = normalFoot - z;
  const double length = std::hypot(normalH, normalZ);
  const double nh = normalH / length;
  const double nz = normalZ / length;
  const double ah = -h;
  const double az = radius - z;
  const double along = ah * nh + az * nz;
  const double bh = 2 * along * nh - ah;
  const double bz = 2 * along * nz - az;
  // The reflected ray crosses the axis at h = 0.
  const double crossing = z + (-h / bh) * bz;
  return crossing - radius;
}

double idealReadingWith(double radius, double radiusSquared, double k, double onePlusK, double h, double heightSquared,
                        SourceMode source) {
  return source == SourceMode::moving
             ? idealReadingFor<SourceMode::moving>(radius, radiusSquared, k, onePlusK, h, heightSquared)
             : idealReadingFor<SourceMode::fixed>(radius, radiusSquared, k, onePlusK, h, heightSquared);
}

// Two zones side by side: the same operations lane by lane, each rounded as
// the scalar one is (IEEE addition, multiplication, division and square
// root), so each lane is the scalar reading to the bit.
using Pair = double __attribute__((vector_size(16)));

inline Pair pairOf(double value) { return Pair{value, value}; }

inline Pair squareRootOf(Pair value) {
#if defined(__SSE2__)
  return reinterpret_cast<Pair>(_mm_sqrt_pd(reinterpret_cast<__m128d>(value)));
#else
  return Pair{std::sqrt(value[0]), std::sqrt(value[1])};
#endif
}

// idealReadingFor of two zones of mean radii h and h², at one K.
template <SourceMode source>
[[gnu::always_inline]] inline Pair idealPairFor(double radius, double radiusSquared, double k, double onePlusK, Pair h,
                                               Pair heightSquared) {
  const Pair r = pairOf(radius);
  const Pair root = pairOf(1) - pairOf(onePlusK) * h * h / pairOf(radiusSquared);
  // A zone at the axis has no sag to reach; the scalar reading returns 0 for
  // it before the check.
  if ((h[0] != 0 && !(root[0] >= 0)) || (h[1] != 0 && !(root[1] >= 0))) conicDoesNotReach();
  const Pair z = heightSquared / (r * (pairOf(1) + squareRootOf(root)));
  const Pair normalFoot = r - pairOf(k) * z;
  Pair reading;
  if constexpr (source == SourceMode::moving) {
    reading = pairOf(2) * (normalFoot - r);
  } else {
    const Pair normalH = -h;
    const Pair normalZ = normalFoot - z;
    const Pair length{std::hypot(normalH[0], normalZ[0]), std::hypot(normalH[1], normalZ[1])};
    const Pair nh = normalH / length;
    const Pair nz = normalZ / length;
    const Pair ah = -h;
    const Pair az = r - z;
    const Pair along = ah * nh + az * nz;
    const Pair bh = pairOf(2) * along * nh - ah;
    const Pair bz = pairOf(2) * along * nz - az;
    const Pair crossing = z + (-h / bh) * bz;
    reading = crossing - r;
  }
  return Pair{h[0] == 0 ? 0 : reading[0], h[1] == 0 ? 0 : reading[1]};
}

}  // namespace

double conicSag(double radius, double k, double h) { return sagWith(radius, radius * radius, 1 + k, h, h * h); }

double idealConicReading(double radius, double k, double h, SourceMode source) {
  return idealReadingWith(radius, radius * radius, k, 1 + k, h, h * h, source);
}

ConicFitter::ConicFitter(const ConicZones& zones)
    : radius_(zones.radius), source_(zones.source), n_(zones.zoneCount), radiusSquared_(zones.radius * zones.radius) {
  checkZones(zones);
  for (int zone = 1; zone <= n_; ++zone) {
    weight_[zone] = zones.zoneEdge[zone] * zones.zoneEdge[zone] - zones.zoneEdge[zone - 1] * zones.zoneEdge[zone - 1];
    const double h = zones.zoneMeanRadius[zone];
    meanRadius_[zone] = h;
    heightSquared_[zone] = h * h;
  }
  // What weightedSlope(paraxial, y) takes from the paraxial readings, in its
  // order of operations.
  ZoneArray paraxial{};
  double sum = 0;
  for (int zone = 1; zone <= n_; ++zone) {
    const double h = meanRadius_[zone];
    paraxial[zone] = -h * h / radius_;
    sum += weight_[zone] * paraxial[zone];
    weightTotal_ += weight_[zone];
  }
  paraxialMean_ = sum / weightTotal_;
  for (int zone = 1; zone <= n_; ++zone) {
    paraxialWeighted_[zone] = weight_[zone] * (paraxial[zone] - paraxialMean_);
    paraxialSquares_ += paraxialWeighted_[zone] * (paraxial[zone] - paraxialMean_);
  }
}

double ConicFitter::solve(const ZoneArray& meanReading) const {
  return source_ == SourceMode::moving ? solveFor<SourceMode::moving>(meanReading)
                                       : solveFor<SourceMode::fixed>(meanReading);
}

template <SourceMode source>
double ConicFitter::solveFor(const ZoneArray& meanReading) const {
  const int n = n_;
  // The weighted means and slope as weightedMean and weightedSlope compute them.
  const auto meanOf = [&](const ZoneArray& values) {
    double sum = 0;
    for (int zone = 1; zone <= n; ++zone) sum += weight_[zone] * values[zone];
    return sum / weightTotal_;
  };
  double k = 0;
  {
    const double yMean = meanOf(meanReading);
    double products = 0;
    for (int zone = 1; zone <= n; ++zone) products += paraxialWeighted_[zone] * (meanReading[zone] - yMean);
    k = products / paraxialSquares_;
  }
  for (int step = 0; step < maximumSteps; ++step) {
    if (!std::isfinite(k) || std::fabs(k) > largestConicConstant) {
      throw std::domain_error(tr("no conic fits the readings"));
    }
    // The ideal readings at K and K ± the derivative step, two zones at a
    // time: each zone's three are independent of the others'.
    const double above = k + derivativeStep;
    const double below = k - derivativeStep;
    const double onePlusK = 1 + k;
    const double onePlusAbove = 1 + above;
    const double onePlusBelow = 1 + below;
    ZoneArray derivative;
    ZoneArray difference;
    int zone = 1;
    for (; zone + 1 <= n; zone += 2) {
      const Pair h{meanRadius_[zone], meanRadius_[zone + 1]};
      const Pair hh{heightSquared_[zone], heightSquared_[zone + 1]};
      const Pair ideal = idealPairFor<source>(radius_, radiusSquared_, k, onePlusK, h, hh);
      const Pair up = idealPairFor<source>(radius_, radiusSquared_, above, onePlusAbove, h, hh);
      const Pair down = idealPairFor<source>(radius_, radiusSquared_, below, onePlusBelow, h, hh);
      const Pair slope = (up - down) / pairOf(2 * derivativeStep);
      derivative[zone] = slope[0];
      derivative[zone + 1] = slope[1];
      difference[zone] = meanReading[zone] - ideal[0];
      difference[zone + 1] = meanReading[zone + 1] - ideal[1];
    }
    for (; zone <= n; ++zone) {
      const double h = meanRadius_[zone];
      const double hh = heightSquared_[zone];
      const double ideal = idealReadingFor<source>(radius_, radiusSquared_, k, onePlusK, h, hh);
      const double up = idealReadingFor<source>(radius_, radiusSquared_, above, onePlusAbove, h, hh);
      const double down = idealReadingFor<source>(radius_, radiusSquared_, below, onePlusBelow, h, hh);
      derivative[zone] = (up - down) / (2 * derivativeStep);
      difference[zone] = meanReading[zone] - ideal;
    }
    // The offset is the weighted mean of the differences for every K, so the
    // step is the slope of the differences over the derivatives.
    const double xMean = meanOf(derivative);
    const double yMean = meanOf(difference);
    double products = 0;
    double squares = 0;
    for (int j = 1; j <= n; ++j) {
      products += weight_[j] * (derivative[j] - xMean) * (difference[j] - yMean);
      squares += weight_[j] * (derivative[j] - xMean) * (derivative[j] - xMean);
    }
    const double change = products / squares;
    k += change;
    if (std::fabs(change) <= convergedStep) break;
  }
  if (!std::isfinite(k) || std::fabs(k) > largestConicConstant) {
    throw std::domain_error(tr("no conic fits the readings"));
  }
  return k;
}

void ConicFitter::requireReach(double k) const {
  const double onePlusK = 1 + k;
  for (int zone = 1; zone <= n_; ++zone) {
    const double h = meanRadius_[zone];
    if (h != 0 && !(1 - onePlusK * h * h / radiusSquared_ >= 0)) conicDoesNotReach();
  }
}

ConicFit ConicFitter::fit(const ZoneArray& meanReading) const {
  ConicFit fit;
  fit.k = solve(meanReading);
  const double onePlusK = 1 + fit.k;
  ZoneArray difference{};
  double sum = 0;
  for (int zone = 1; zone <= n_; ++zone) {
    const double ideal = idealReadingWith(radius_, radiusSquared_, fit.k, onePlusK, meanRadius_[zone],
                                          heightSquared_[zone], source_);
    difference[zone] = meanReading[zone] - ideal;
    sum += weight_[zone] * difference[zone];
  }
  fit.offset = sum / weightTotal_;
  for (int zone = 1; zone <= n_; ++zone) fit.readingResidual[zone] = difference[zone] - fit.offset;
  return fit;
}

double ConicFitter::conicConstant(const ZoneArray& meanReading) const {
  const double k = solve(meanReading);
  // fitConic goes on to the ideal readings at K, which fail where the conic
  // does not reach a zone: that check alone.
  requireReach(k);
  return k;
}

ConicFit fitConic(const ConicZones& zones) { return ConicFitter(zones).fit(zones.meanReading); }

}  // namespace lumaret
