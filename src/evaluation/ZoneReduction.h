#pragma once

#include <cstdint>

#include "record/TestRecord.h"
#include "base/Units.h"

namespace lumaret {

// The steps of the zone reduction and the c1 balancing, called by evaluate and
// recomputeZones (Evaluation.h). They work on the record in place and raise
// ConsoleError 6 or 11 where the arithmetic fails.

// The Airy radius factor, 1.22 × 0.56 µm for the test wavelength: held in
// single precision, as earlier versions held it, so Ro keeps their digits.
inline constexpr double airyFactor = double(0.6832f);
// The balancing stops once the largest and smallest transverse aberration sum
// to less than this (µm): 0.01 in single precision, as earlier versions
// compared, so the balanced c1 keeps their digits.
inline constexpr double balanceThreshold = double(0.01f);
// Each balancing step adds S / balanceStepDivisor mm to c1 for a sum of S µm.
inline constexpr double balanceStepDivisor = 200;
// Start values of the running maximum and minimum of the balancing (µm).
inline constexpr double balanceStartMaximum = 1e-32;
inline constexpr double balanceStartMinimum = 1e32;

// Balancing steps allowed before the balancing gives up with an overflow.
// Valid data need at most about 7400 steps per mm between the c1 the record
// holds and the balanced c1 (zones of a few µm mean radius at R = 10000 mm);
// the cap leaves room for more than 10 m, so only absurd readings reach it.
inline constexpr std::int64_t maximumBalancingSteps = 100'000'000;

// Which steps of the zone pass run.
enum class ZonePass {
  balancing,  // ideal reading to transverse aberration: what one balancing step
              // works out (balanceC1 gets the same c1 without the stores)
  full,       // everything, with tolerance band, slope angle and wavefront
  recompute,  // as balancing, with the aberration per Ro (recomputeZones)
};

// Ro = airyFactor · f / D into airyRadius. D = 0 raises 11.
void computeAiryRadius(TestRecord& record);

// The zone pass for k = 1 … n with the c1 and Ro the record holds.
void reduceZones(TestRecord& record, ZonePass pass);

// Moves c1 until the largest and the smallest transverse aberration lie
// symmetric about zero, starting from the c1 the record holds. Changes only c1;
// the zone pass that follows writes the arrays. Raises 6 when c1 stops being
// finite, stops changing, or would need more than `stepLimit` steps.
void balanceC1(TestRecord& record, std::int64_t stepLimit = maximumBalancingSteps);

// Number of steps balanceC1 takes for the record, which is left unchanged.
std::int64_t balancingSteps(const TestRecord& record);

}  // namespace lumaret
