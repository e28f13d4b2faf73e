#pragma once

#include <cstdint>

#include "base/Units.h"
#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret {

// The steps of the zone reduction, called by evaluate and recomputeZones
// (Evaluation.h); the balancing of c1 is in BalancingWindow.h. They raise
// ConsoleError 6 or 11 where the arithmetic fails.

// The Airy radius factor, 1.22 × 0.56 µm for the test wavelength, rounded to
// single precision (0.6832 as a float): the Ro of the reports and the .dat
// files is this product's.
inline constexpr double airyFactor = double(0.6832f);
// The balancing stops once the largest and smallest transverse aberration sum
// to less than this (µm): 0.01 rounded to single precision, so the stopping
// point, and with it the balanced c1, is that of the float comparison.
inline constexpr double balanceThreshold = double(0.01f);
// Each balancing step adds S / balanceStepDivisor mm to c1 for a sum of S µm.
inline constexpr double balanceStepDivisor = 200;
// Start values of the running maximum and minimum of the balancing (µm).
inline constexpr double balanceStartMaximum = 1e-32;
inline constexpr double balanceStartMinimum = 1e32;

// Balancing steps allowed before the balancing gives up (BalancingEnd::stepLimit).
// Valid data need at most about 7400 steps per mm between the c1 the test
// holds and the balanced c1 (zones of a few µm mean radius at R = 10000 mm);
// the cap leaves room for more than 10 m, so only absurd readings reach it.
inline constexpr std::int64_t maximumBalancingSteps = 100'000'000;

// Which steps of the zone pass run.
enum class ZonePass {
  full,       // everything, with tolerance band, slope angle and wavefront
  recompute,  // ideal reading to the aberration per Ro (recomputeZones)
};

// Ro = airyFactor · f / D. D = 0 raises 11.
double airyRadiusOf(const TestRecord& test);

// The zone pass for k = 1 … n into `evaluation`, with the c1 and Ro it holds.
void reduceZones(const TestRecord& test, Evaluation& evaluation, ZonePass pass);

// The wavefront at the edges 0 … n of the full zone pass of `test` with these
// mean readings (1 … n) and c1, and Ro `airyRadius`: the spread's draws need
// no more. Every check of the full pass that the readings or c1 can fail is
// made; those of the geometry alone (H² / R, the tolerance, H and Ro not 0)
// are the test's own, passed when it was evaluated. `idealReading` holds
// H² / R of each zone as the full pass computes it.
void reduceDrawZones(const TestRecord& test, const ZoneArray& idealReading, const ZoneArray& meanReading, double c1,
                     double airyRadius, ZoneArray& wavefront);

}  // namespace lumaret
