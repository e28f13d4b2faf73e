#include "figuring/Figuring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace lumaret {

namespace {

// A high zone is a highest point of the surface (no lower than its
// neighbours) where at least this share of the largest removal must come off;
// a surface within 0.1 nm of flat has none.
constexpr double highZoneShare = 0.5;
constexpr double flatSurface = 1e-7;  // mm

// The surface at the edges from the readings' residual against the conic, on
// the program's own wavefront model: the transverse aberration LA · H / 2R of
// each zone gives the slope −2 TA / R, summed over the zone widths from the
// inner edge; the surface is half the wavefront.
std::vector<double> residualSurface(const ConicZones& zones, const ZoneArray& readingResidual) {
  const int n = zones.zoneCount;
  const double r = zones.radius;
  std::vector<double> surface(static_cast<std::size_t>(n) + 1);
  double wavefront = 0;
  for (int zone = 1; zone <= n; ++zone) {
    const double transverse = readingResidual[zone] * zones.zoneMeanRadius[zone] / (2 * r);
    const double slope = -2 * transverse / r;
    wavefront += (zones.zoneEdge[zone] - zones.zoneEdge[zone - 1]) * slope;
    surface[static_cast<std::size_t>(zone)] = wavefront / 2;
  }
  return surface;
}

// The mean of a surface linear between its edge values, weighted by r dr over
// the annulus: Simpson's rule is exact for the quadratic s(r) · r.
double areaWeightedMean(const ConicZones& zones, const std::vector<double>& surface) {
  double sum = 0;
  double total = 0;
  for (int zone = 1; zone <= zones.zoneCount; ++zone) {
    const double r0 = zones.zoneEdge[zone - 1];
    const double r1 = zones.zoneEdge[zone];
    const double s0 = surface[static_cast<std::size_t>(zone) - 1];
    const double s1 = surface[static_cast<std::size_t>(zone)];
    const double rm = (r0 + r1) / 2;
    sum += (r1 - r0) / 6 * (s0 * r0 + 4 * (s0 + s1) / 2 * rm + s1 * r1);
    total += (r1 * r1 - r0 * r0) / 2;
  }
  return sum / total;
}

Verdict verdictOf(double correction, const std::optional<FiguringRange>& range) {
  const bool onTarget = range ? range->low <= 100 && 100 <= range->high
                              : std::fabs(correction - 100) <= onTargetWithoutSpread;
  if (onTarget) return Verdict::onTarget;
  return correction < 100 ? Verdict::underCorrected : Verdict::overCorrected;
}

FiguringRange rangeOf(std::vector<double>& values) {
  constexpr std::array<double, 2> levels{0.05, 0.95};
  std::array<double, 2> results{};
  if (bucketQuantiles(values, levels, results)) return {results[0], results[1]};
  return {quantile(values, 0.05), quantile(values, 0.95)};
}

}  // namespace

FiguringInput figuringInput(const TestRecord& record, const Evaluation& evaluation) {
  FiguringInput input;
  input.zones.radius = record.radiusOfCurvature;
  input.zones.source = record.lightSource == lightSourceMoving ? SourceMode::moving : SourceMode::fixed;
  input.zones.zoneCount = record.zoneCount;
  input.zones.zoneEdge = record.zoneEdge;
  input.zones.zoneMeanRadius = record.zoneMeanRadius;
  input.zones.meanReading = record.meanReading;
  input.wavefrontError = evaluation.wavefrontError;
  const SingleReadings& readings = record.singleReadings;
  if (readings.complete() && readings.zoneCount == record.zoneCount) input.singleReadings = readings;
  return input;
}

std::vector<double> surfaceAgainstReference(const ZoneArray& wavefrontError, int zoneCount) {
  std::vector<double> surface;
  // 0 − e / 2 rather than −e / 2: an edge without error is +0, never −0.
  for (int k = 0; k <= zoneCount; ++k) surface.push_back(0.0 - wavefrontError[static_cast<std::size_t>(k)] / 2);
  return surface;
}

double Figuring::peakRemoval() const {
  double peak = 0;
  for (const FiguringEdge& edge : edges) peak = std::max(peak, edge.removal);
  return peak;
}

Figuring figure(const FiguringInput& input, const FiguringSettings& settings) {
  if (settings.targetConicConstant == 0 || !std::isfinite(settings.targetConicConstant)) {
    throw std::invalid_argument("the target conic constant must not be 0");
  }
  if (settings.draws < 1) throw std::invalid_argument("draws must be at least 1");
  const ConicZones& zones = input.zones;
  const ConicFit fit = fitConic(zones);
  const int n = zones.zoneCount;

  Figuring result;
  result.conicConstant = fit.k;
  result.offset = fit.offset;
  result.target = settings.targetConicConstant;
  result.correction = 100 * fit.k / settings.targetConicConstant;

  const std::vector<double> surface = surfaceAgainstReference(input.wavefrontError, n);
  const std::vector<double> residual = residualSurface(zones, fit.readingResidual);
  const double residualMean = areaWeightedMean(zones, residual);
  double lowest = 0;
  for (int k = 0; k <= n; ++k) {
    FiguringEdge edge;
    edge.radius = zones.zoneEdge[k];
    edge.surface = surface[static_cast<std::size_t>(k)];
    edge.residual = residual[static_cast<std::size_t>(k)] - residualMean;
    lowest = k == 0 ? edge.surface : std::min(lowest, edge.surface);
    result.edges.push_back(edge);
  }
  for (FiguringEdge& edge : result.edges) edge.removal = edge.surface - lowest;
  const double peak = result.peakRemoval();
  for (int k = 0; k <= n; ++k) {
    FiguringEdge& edge = result.edges[static_cast<std::size_t>(k)];
    const bool aboveInner = k == 0 || edge.surface >= result.edges[static_cast<std::size_t>(k) - 1].surface;
    const bool aboveOuter = k == n || edge.surface >= result.edges[static_cast<std::size_t>(k) + 1].surface;
    edge.high = peak > flatSurface && edge.removal >= highZoneShare * peak && aboveInner && aboveOuter;
    if (std::fabs(edge.residual) > std::fabs(result.edges[static_cast<std::size_t>(result.largestResidualEdge)].residual)) {
      result.largestResidualEdge = k;
    }
  }

  result.verdict = verdictOf(result.correction, std::nullopt);
  const SingleReadings& readings = input.singleReadings;
  if (readings.empty()) return result;
  if (!readings.complete() || readings.zoneCount != n) throw std::invalid_argument("single readings do not fit the zones");
  const MeanDraws meanDraws(readings, settings.seed);
  if (!meanDraws.hasScatter()) return result;
  std::vector<double> constants;
  constants.reserve(static_cast<std::size_t>(settings.draws));
  // Each draw refits the same zones: their set-up is done once.
  const ConicFitter fitter(zones);
  // The draws a spread of the same readings has made are these.
  const KeptMeanDraws* const kept =
      settings.meanDraws && settings.meanDraws->holds(readings, settings.seed, settings.draws) ? settings.meanDraws
                                                                                                : nullptr;
  ZoneArray drawn = zones.meanReading;
  for (int draw = 0; draw < settings.draws; ++draw) {
    if (kept) {
      const ZoneArray& means = kept->means[static_cast<std::size_t>(draw)];
      for (int zone = 1; zone <= n; ++zone) drawn[zone] = means[zone];
    } else {
      meanDraws.draw(static_cast<std::uint64_t>(draw), drawn);
    }
    try {
      constants.push_back(fitter.conicConstant(drawn));
    } catch (const std::domain_error&) {
      ++result.failedDraws;
    }
  }
  result.draws = settings.draws;
  if (constants.empty()) return result;
  std::vector<double> corrections;
  corrections.reserve(constants.size());
  for (double k : constants) corrections.push_back(100 * k / settings.targetConicConstant);
  result.conicConstantRange = rangeOf(constants);
  result.correctionRange = rangeOf(corrections);
  result.verdict = verdictOf(result.correction, result.correctionRange);
  return result;
}

}  // namespace lumaret
