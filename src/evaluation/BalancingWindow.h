#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret {

// The balancing of c1. The iteration: each round works out the transverse
// aberration TA of every zone with the c1 in force, takes the running maximum
// and minimum of TA · 1000 from balanceStartMaximum and balanceStartMinimum,
// and, while their sum S has |S| ≥ balanceThreshold, adds S / balanceStepDivisor
// to c1 (ZoneReduction.h). The fast path here takes exactly those steps and
// lands on the same c1 bit for bit, but looks at each step only at the few
// zones that can hold the largest or the smallest transverse aberration while
// c1 stays within a window, and stores nothing.

// Where the balancing of c1 ended.
struct Balancing {
  double c1 = 0;
  std::int64_t steps = 0;  // changes of c1
  BalancingEnd end = BalancingEnd::converged;
};

// Balances from the test's c1 value until |S| falls below the threshold
// (converged), a step no longer changes c1 (stalled), the next c1 or a
// transverse aberration at it would not be finite (diverged), or `stepLimit`
// steps are taken (stepLimit); c1 is then the last one reached. Raises 6 where
// the zone pass overflows at the start c1, 9 or 11 for a zone count or a
// geometry the zone pass cannot take.
Balancing balanceC1(const TestRecord& test, std::int64_t stepLimit);

// balanceC1 of one test's geometry for many sets of mean readings (the
// spread's draws): H² / R and the zones' order worked out once. The same c1,
// steps and end to the bit; the constructor raises what balanceC1 raises for
// the geometry, balance what it raises for the readings and the start c1.
class ZoneBalancer {
 public:
  explicit ZoneBalancer(const TestRecord& test);
  // balanceC1 of the test with these mean readings (1 … n) and start c1.
  Balancing balance(const ZoneArray& meanReading, double startC1, std::int64_t stepLimit) const;
  // H² / R of zone k (1 … n), as the zone pass computes it.
  const ZoneArray& idealReading() const { return idealReading_; }

 private:
  int zoneCount_;
  ZoneArray idealReading_{};
  std::array<double, maxZones> meanRadius_{};
  double twoR_ = 0;
};

// Every c1 of the same iteration: the start value, then the c1 after each step,
// up to `stepLimit` steps. Raises as balanceC1 does.
std::vector<double> balancingPath(const TestRecord& test, std::int64_t stepLimit);

}  // namespace lumaret
