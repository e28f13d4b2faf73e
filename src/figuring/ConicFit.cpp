#include "figuring/ConicFit.h"

#include <cmath>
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

// The weighted mean of `values` over zones 1 … n.
double weightedMean(const ZoneArray& values, const ZoneArray& weight, int n) {
  double sum = 0;
  double total = 0;
  for (int k = 1; k <= n; ++k) {
    sum += weight[k] * values[k];
    total += weight[k];
  }
  return sum / total;
}

// The slope of the weighted least-squares line of `y` over `x` (zones 1 … n).
double weightedSlope(const ZoneArray& x, const ZoneArray& y, const ZoneArray& weight, int n) {
  const double xMean = weightedMean(x, weight, n);
  const double yMean = weightedMean(y, weight, n);
  double products = 0;
  double squares = 0;
  for (int k = 1; k <= n; ++k) {
    products += weight[k] * (x[k] - xMean) * (y[k] - yMean);
    squares += weight[k] * (x[k] - xMean) * (x[k] - xMean);
  }
  return products / squares;
}

ZoneArray idealReadings(const ConicZones& zones, double k) {
  ZoneArray ideal{};
  for (int zone = 1; zone <= zones.zoneCount; ++zone) {
    ideal[zone] = idealConicReading(zones.radius, k, zones.zoneMeanRadius[zone], zones.source);
  }
  return ideal;
}

}  // namespace

double conicSag(double radius, double k, double h) {
  const double root = 1 - (1 + k) * h * h / (radius * radius);
  if (!(root >= 0)) throw std::domain_error(tr("the conic does not reach the zone"));
  return h * h / (radius * (1 + std::sqrt(root)));
}

double idealConicReading(double radius, double k, double h, SourceMode source) {
  if (h == 0) return 0;
  const double z = conicSag(radius, k, h);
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

ConicFit fitConic(const ConicZones& zones) {
  checkZones(zones);
  const int n = zones.zoneCount;
  ZoneArray weight{};
  ZoneArray paraxial{};
  for (int zone = 1; zone <= n; ++zone) {
    weight[zone] = zones.zoneEdge[zone] * zones.zoneEdge[zone] - zones.zoneEdge[zone - 1] * zones.zoneEdge[zone - 1];
    const double h = zones.zoneMeanRadius[zone];
    paraxial[zone] = -h * h / zones.radius;
  }
  double k = weightedSlope(paraxial, zones.meanReading, weight, n);
  for (int step = 0; step < maximumSteps; ++step) {
    if (!std::isfinite(k) || std::fabs(k) > largestConicConstant) {
      throw std::domain_error(tr("no conic fits the readings"));
    }
    const ZoneArray ideal = idealReadings(zones, k);
    const ZoneArray above = idealReadings(zones, k + derivativeStep);
    const ZoneArray below = idealReadings(zones, k - derivativeStep);
    ZoneArray derivative{};
    ZoneArray difference{};
    for (int zone = 1; zone <= n; ++zone) {
      derivative[zone] = (above[zone] - below[zone]) / (2 * derivativeStep);
      difference[zone] = zones.meanReading[zone] - ideal[zone];
    }
    // The offset is the weighted mean of the differences for every K, so the
    // step is the slope of the differences over the derivatives.
    const double change = weightedSlope(derivative, difference, weight, n);
    k += change;
    if (std::fabs(change) <= convergedStep) break;
  }
  if (!std::isfinite(k) || std::fabs(k) > largestConicConstant) {
    throw std::domain_error(tr("no conic fits the readings"));
  }
  ConicFit fit;
  fit.k = k;
  const ZoneArray ideal = idealReadings(zones, k);
  ZoneArray difference{};
  for (int zone = 1; zone <= n; ++zone) difference[zone] = zones.meanReading[zone] - ideal[zone];
  fit.offset = weightedMean(difference, weight, n);
  for (int zone = 1; zone <= n; ++zone) fit.readingResidual[zone] = difference[zone] - fit.offset;
  return fit;
}

}  // namespace lumaret
