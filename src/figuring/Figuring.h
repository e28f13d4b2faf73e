#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "evaluation/ReadingSpread.h"
#include "figuring/ConicFit.h"
#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret {

// What to do next at the polishing stroke: how far the parabolising has come,
// where the surface is high and how much glass must come off, and what remains
// once the best conic is taken away.

// The paraboloid, the target unless another conic constant is named.
inline constexpr double paraboloidConicConstant = -1;
// Without single readings a correction this close to 100 % (in points) is on target.
inline constexpr double onTargetWithoutSpread = 2;

// What the analysis reads of a test: the zones and mean readings of the record,
// and the wavefront error against the report's reference parabola from its
// evaluation; with single readings, their scatter per zone.
struct FiguringInput {
  ConicZones zones;
  ZoneArray wavefrontError{};  // mm at the edges 0 … n: reference minus wavefront
  // The single readings behind the means, when they fit the zones; empty otherwise.
  SingleReadings singleReadings;
};

// The input of a test and its evaluation: its light source "bewegt" is a
// moving source, any other text a fixed one (the data entry doubles only
// "bewegt").
FiguringInput figuringInput(const TestRecord& record, const Evaluation& evaluation);

struct FiguringSettings {
  double targetConicConstant = paraboloidConicConstant;  // not 0
  int draws = 10000;  // spread draws, each a full refit
  std::uint64_t seed = 1;
  // The means a spread of the same readings kept (SpreadSettings::keepMeans),
  // taken where they are these draws of this seed instead of drawing them again.
  const KeptMeanDraws* meanDraws = nullptr;
};

enum class Verdict { underCorrected, overCorrected, onTarget };

// One zone edge, k = 0 … n.
struct FiguringEdge {
  double radius = 0;    // mm
  double surface = 0;   // mm: the surface above the report's reference paraboloid (high > 0)
  double removal = 0;   // mm of glass to take off, ≥ 0: the surface lowered to its lowest point
  double residual = 0;  // mm: the surface against the best-fit conic, its area-weighted mean 0
  bool high = false;    // a high zone: a highest point, with at least half the largest removal
};

// The 5 % and 95 % values over the spread's draws.
struct FiguringRange {
  double low = 0;
  double high = 0;
};

struct Figuring {
  double conicConstant = 0;
  double offset = 0;      // mm: the readings' offset the conic fit found
  double target = paraboloidConicConstant;
  double correction = 0;  // per cent of the target: 100 · K / K_target
  Verdict verdict = Verdict::onTarget;
  std::vector<FiguringEdge> edges;  // 0 … n
  int largestResidualEdge = 0;      // the edge of the largest |residual|
  // With several single readings per zone: the ranges over the draws, each a
  // full refit; the draws whose refit failed are left out.
  std::optional<FiguringRange> conicConstantRange;
  std::optional<FiguringRange> correctionRange;
  int draws = 0;
  int failedDraws = 0;

  // The zone an edge belongs to: zone k has its outer edge at k; the inner
  // edge 0 belongs to zone 1.
  static int zoneOfEdge(int edge) { return edge < 1 ? 1 : edge; }
  double peakRemoval() const;
};

// The surface above the report's reference paraboloid at the edges 0 … n
// (mm, high > 0): half the wavefront, and the report's error is reference
// minus wavefront, so minus half of it.
std::vector<double> surfaceAgainstReference(const ZoneArray& wavefrontError, int zoneCount);

// The analysis of one test. Throws std::domain_error as fitConic, and
// std::invalid_argument for a target of 0 or draws below 1.
Figuring figure(const FiguringInput& input, const FiguringSettings& settings = {});

}  // namespace lumaret
