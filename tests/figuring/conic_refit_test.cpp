// The refits of the spread's draws (ConicFitter) against the fit as it was
// written before its set-up was shared (kept here as the reference): the same
// K, offset and residual to the bit, and a failure wherever it fails, on
// random zones and readings and on the edges of what the fit accepts; and
// the range of K from the means a spread kept against drawing them again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "evaluation/Evaluation.h"
#include "evaluation/ReadingSpread.h"
#include "figuring/ConicFit.h"
#include "figuring/Figuring.h"
#include "support/RecordBuilder.h"
#include "support/BitsOf.h"

namespace lumaret {
namespace {

namespace reference {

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
    throw std::domain_error(std::string("the conic constant needs at least two zones"));
  }
  if (!(zones.radius > 0)) throw std::domain_error(std::string("radius of curvature not positive"));
  if (!(zones.zoneEdge[0] >= 0)) throw std::domain_error(std::string("inner zone edge negative"));
  for (int zone = 1; zone <= zones.zoneCount; ++zone) {
    if (!(zones.zoneEdge[zone] > zones.zoneEdge[zone - 1])) {
      throw std::domain_error(std::string("zone edges not ascending"));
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

double conicSag(double radius, double k, double h) {
  const double root = 1 - (1 + k) * h * h / (radius * radius);
  if (!(root >= 0)) throw std::domain_error(std::string("the conic does not reach the zone"));
  return h * h / (radius * (1 + std::sqrt(root)));
}

double idealConicReading(double radius, double k, double h, SourceMode source) {
  if (h == 0) return 0;
  const double z = reference::conicSag(radius, k, h);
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

ZoneArray idealReadings(const ConicZones& zones, double k) {
  ZoneArray ideal{};
  for (int zone = 1; zone <= zones.zoneCount; ++zone) {
    ideal[zone] = reference::idealConicReading(zones.radius, k, zones.zoneMeanRadius[zone], zones.source);
  }
  return ideal;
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
      throw std::domain_error(std::string("no conic fits the readings"));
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
    throw std::domain_error(std::string("no conic fits the readings"));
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

}  // namespace reference

using testing::bitsOf;

// A fit's numbers, or that it failed.
struct Outcome {
  std::optional<ConicFit> fit;
  bool failed = false;
};

template <typename Fit>
Outcome outcomeOf(Fit fit) {
  Outcome outcome;
  try {
    outcome.fit = fit();
  } catch (const std::domain_error&) {
    outcome.failed = true;
  }
  return outcome;
}

// Zones of a mirror of radius R with n zones, readings of the conic K with
// noise of `noise` mm.
ConicZones zonesOf(std::mt19937_64& random, int n, double radius, double k, double noise, SourceMode source,
                   bool innerEdgeZero) {
  ConicZones zones;
  zones.radius = radius;
  zones.source = source;
  zones.zoneCount = n;
  std::uniform_real_distribution<double> unit(0, 1);
  const double outer = radius / (4 + 8 * unit(random));
  zones.zoneEdge[0] = innerEdgeZero ? 0 : outer * 0.05 * unit(random);
  for (int zone = 1; zone <= n; ++zone) {
    zones.zoneEdge[zone] = zones.zoneEdge[zone - 1] + (outer - zones.zoneEdge[0]) / n * (0.5 + unit(random));
    zones.zoneMeanRadius[zone] = (zones.zoneEdge[zone] + zones.zoneEdge[zone - 1]) / 2;
  }
  std::normal_distribution<double> scatter(0, noise);
  for (int zone = 1; zone <= n; ++zone) {
    double ideal = 0;
    try {
      ideal = reference::idealConicReading(radius, k, zones.zoneMeanRadius[zone], source);
    } catch (const std::domain_error&) {
      ideal = -k * zones.zoneMeanRadius[zone] * zones.zoneMeanRadius[zone] / radius;
    }
    zones.meanReading[zone] = ideal + scatter(random);
  }
  return zones;
}

void expectSameOutcome(const ConicZones& zones, const std::string& what) {
  const Outcome expected = outcomeOf([&] { return reference::fitConic(zones); });
  const Outcome actual = outcomeOf([&] { return fitConic(zones); });
  ASSERT_EQ(actual.failed, expected.failed) << what;
  std::optional<ConicFitter> fitter;
  try {
    fitter.emplace(zones);
  } catch (const std::domain_error&) {
    ASSERT_TRUE(expected.failed) << what;
  }
  std::optional<double> k;
  if (fitter) {
    try {
      k = fitter->conicConstant(zones.meanReading);
    } catch (const std::domain_error&) {
    }
  }
  ASSERT_EQ(k.has_value(), !expected.failed) << what;
  if (expected.failed) return;
  EXPECT_EQ(bitsOf(*k), bitsOf(expected.fit->k)) << what;
  EXPECT_EQ(bitsOf(actual.fit->k), bitsOf(expected.fit->k)) << what;
  EXPECT_EQ(bitsOf(actual.fit->offset), bitsOf(expected.fit->offset)) << what;
  for (int zone = 0; zone <= maxZones; ++zone) {
    EXPECT_EQ(bitsOf(actual.fit->readingResidual[zone]), bitsOf(expected.fit->readingResidual[zone]))
        << what << " zone " << zone;
  }
}

TEST(ConicRefit, SameFitToTheBitAsTheSingleFit) {
  std::mt19937_64 random(31);
  std::uniform_real_distribution<double> unit(0, 1);
  int failures = 0;
  constexpr int cases = 20000;
  for (int c = 0; c < cases; ++c) {
    const int n = 2 + static_cast<int>(unit(random) * 19);
    const double radius = 300 + 12000 * unit(random);
    // Mostly near a paraboloid, some far off, some at the limits of the fit.
    const double pick = unit(random);
    const double k = pick < 0.7 ? -1 + 0.4 * (unit(random) - 0.5) : pick < 0.9 ? -6 + 8 * unit(random) : (unit(random) - 0.5) * 220;
    const double noise = unit(random) < 0.2 ? 0 : std::pow(10.0, -5 + 4 * unit(random));
    const SourceMode source = unit(random) < 0.5 ? SourceMode::moving : SourceMode::fixed;
    const ConicZones zones = zonesOf(random, n, radius, k, noise, source, unit(random) < 0.5);
    expectSameOutcome(zones, "case " + std::to_string(c));
    if (HasFailure()) return;
    try {
      reference::fitConic(zones);
    } catch (const std::domain_error&) {
      ++failures;
    }
  }
  // The table reaches both outcomes.
  EXPECT_GT(failures, cases / 50);
  EXPECT_LT(failures, cases / 2);
}

TEST(ConicRefit, EdgeCasesFailOrFitAsTheSingleFit) {
  std::mt19937_64 random(7);
  ConicZones base = zonesOf(random, 6, 2400, -1, 1e-4, SourceMode::fixed, true);
  std::vector<std::pair<std::string, ConicZones>> table;
  const auto add = [&](std::string name, auto change) {
    ConicZones zones = base;
    change(zones);
    table.emplace_back(std::move(name), zones);
  };
  add("as drawn", [](ConicZones&) {});
  add("one zone", [](ConicZones& z) { z.zoneCount = 1; });
  add("two zones", [](ConicZones& z) { z.zoneCount = 2; });
  add("radius 0", [](ConicZones& z) { z.radius = 0; });
  add("radius negative", [](ConicZones& z) { z.radius = -2400; });
  add("edges fall", [](ConicZones& z) { z.zoneEdge[3] = z.zoneEdge[2]; });
  add("inner edge negative", [](ConicZones& z) { z.zoneEdge[0] = -1; });
  add("equal readings", [](ConicZones& z) { for (int k = 1; k <= 6; ++k) z.meanReading[k] = 1; });
  add("readings 0", [](ConicZones& z) { for (int k = 1; k <= 6; ++k) z.meanReading[k] = 0; });
  add("a mean radius 0", [](ConicZones& z) { z.zoneMeanRadius[1] = 0; });
  add("all mean radii 0", [](ConicZones& z) { for (int k = 1; k <= 6; ++k) z.zoneMeanRadius[k] = 0; });
  add("a reading infinite", [](ConicZones& z) { z.meanReading[2] = INFINITY; });
  add("a reading NaN", [](ConicZones& z) { z.meanReading[2] = NAN; });
  add("huge readings", [](ConicZones& z) { for (int k = 1; k <= 6; ++k) z.meanReading[k] *= 1e6; });
  add("ellipse beyond the zone", [](ConicZones& z) { z.zoneMeanRadius[6] = 2000; });
  add("moving source", [](ConicZones& z) { z.source = SourceMode::moving; });
  for (double k : {-99.0, 99.0, 100.0, 101.0, 60.0, 30.0}) {
    add("readings of K " + std::to_string(k), [&](ConicZones& z) {
      for (int zone = 1; zone <= 6; ++zone) z.meanReading[zone] = -k * z.zoneMeanRadius[zone] * z.zoneMeanRadius[zone] / z.radius;
    });
  }
  for (const auto& [name, zones] : table) expectSameOutcome(zones, name);
}

// The range of K from the means a spread kept is the range from drawing them
// again, to the bit; means of another seed, count or readings are not taken.
TEST(ConicRefit, TheRangeFromTheSpreadsKeptDrawsIsTheRangeDrawnAgain) {
  std::mt19937_64 random(5);
  std::normal_distribution<double> scatter(0, 0.004);
  TestRecord test = testing::validTest(250, 1250, {0, 40, 65, 85, 100, 112, 125});
  test.lightSource = lightSourceFixed;
  SingleReadings& readings = test.singleReadings;
  readings.unitChoice = 1;
  readings.unitFactor = 1;
  readings.diameterCount = 2;
  readings.measurementsPerZone = 3;
  readings.zoneCount = test.zoneCount;
  for (int set = 0; set < 6; ++set) {
    for (int zone = 1; zone <= test.zoneCount; ++zone) {
      const double h = test.zoneMeanRadius[zone];
      readings.typed.push_back(std::round((h * h / 2500 + 4 + scatter(random)) * 1000) / 1000);
    }
  }
  for (int zone = 1; zone <= test.zoneCount; ++zone) test.meanReading[zone] = readings.zoneMean(zone);
  const FiguringInput input = figuringInput(test, evaluate(test));

  const auto expectSame = [](const Figuring& actual, const Figuring& expected, const std::string& what) {
    ASSERT_TRUE(actual.conicConstantRange && expected.conicConstantRange) << what;
    EXPECT_EQ(bitsOf(actual.conicConstantRange->low), bitsOf(expected.conicConstantRange->low)) << what;
    EXPECT_EQ(bitsOf(actual.conicConstantRange->high), bitsOf(expected.conicConstantRange->high)) << what;
    EXPECT_EQ(bitsOf(actual.correctionRange->low), bitsOf(expected.correctionRange->low)) << what;
    EXPECT_EQ(bitsOf(actual.correctionRange->high), bitsOf(expected.correctionRange->high)) << what;
    EXPECT_EQ(actual.failedDraws, expected.failedDraws) << what;
  };
  for (const int draws : {1, 700}) {
    FiguringSettings settings;
    settings.draws = draws;
    const Figuring drawnAgain = figure(input, settings);
    KeptMeanDraws kept;
    SpreadSettings spreadSettings;
    spreadSettings.draws = draws;
    spreadSettings.bootstrap = false;
    spreadSettings.keepMeans = &kept;
    readingSpread(test, spreadSettings);
    ASSERT_TRUE(kept.holds(readings, 1, draws));
    settings.meanDraws = &kept;
    expectSame(figure(input, settings), drawnAgain, "kept, " + std::to_string(draws) + " draws");
    // Not these draws: another seed, another count, other readings.
    EXPECT_FALSE(kept.holds(readings, 2, draws));
    EXPECT_FALSE(kept.holds(readings, 1, draws + 1));
    SingleReadings other = readings;
    other.typed[3] += 0.001;
    EXPECT_FALSE(kept.holds(other, 1, draws));
    settings.seed = 2;
    FiguringSettings fresh = settings;
    fresh.meanDraws = nullptr;
    expectSame(figure(input, settings), figure(input, fresh), "another seed, " + std::to_string(draws) + " draws");
  }
}

}  // namespace
}  // namespace lumaret
