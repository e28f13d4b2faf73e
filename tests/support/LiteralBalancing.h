#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/ControlFlow.h"
#include "evaluation/Arithmetic.h"
#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret::testing {

// The c1 balancing written out as the loop it is, the reference the fast path
// (balanceC1, BalancingWindow.h) is held to bit for bit. Each round runs the
// zone pass from the ideal reading to the transverse aberration over every
// zone, with the zone pass's checks, into arrays of its own; takes the running
// maximum and minimum of TA · 1000 from 1e-32 and 1e32; and, while their sum S
// has |S| ≥ 0.01 (in single precision), adds S / 200 to c1. The numbers are
// written here, not taken from ZoneReduction.h, so that a constant changed
// there shows as a difference.
//
// Where the written loop would never end it stops as the fast path does: a
// step that leaves c1 unchanged (stalled), a next c1 that is not finite or a
// zone pass that overflows after a step (diverged), `stepLimit` steps
// (stepLimit).

struct LiteralBalancing {
  std::vector<double> c1s;  // the start value, then c1 after every step
  double firstSum = 0;      // S of the first round
  BalancingEnd end = BalancingEnd::converged;

  double c1() const { return c1s.back(); }
  std::int64_t steps() const { return static_cast<std::int64_t>(c1s.size()) - 1; }
};

// The transverse aberration of zones 1 … n with `c1`: one balancing round of
// the zone pass. Raises 6, 9 or 11 as the zone pass does.
inline ZoneArray literalTransverseAberration(const TestRecord& test, double c1) {
  const int n = zoneCountOf(test);
  const double radius = test.radiusOfCurvature;
  requireNonZero(radius);
  ZoneArray transverse{};
  for (int k = 1; k <= n; ++k) {
    const double h = test.zoneMeanRadius[k];
    const double ideal = checked(h * h / radius);
    const double deviation = checked(test.meanReading[k] - ideal);
    checked(deviation * h / (2 * radius));
    const double longitudinal = checked(deviation - c1);
    checked(test.meanReading[k] - c1);
    requireNonZero(h);
    transverse[k] = checked(longitudinal * h / (2 * radius));
  }
  return transverse;
}

// Balances from the test's c1 value. Raises the errors of the zone pass.
inline LiteralBalancing balanceC1Literally(const TestRecord& test, std::int64_t stepLimit = 100'000'000) {
  LiteralBalancing result;
  double c1 = test.c1.value;
  result.c1s.push_back(c1);
  for (;;) {
    ZoneArray transverse{};
    try {
      transverse = literalTransverseAberration(test, c1);
    } catch (const ConsoleError& error) {
      // An overflow at a c1 the steps have led to: the balancing diverged.
      if (error.number() != static_cast<int>(ErrorNumber::overflow) || result.steps() == 0) throw;
      result.end = BalancingEnd::diverged;
      break;
    }
    double hi = 1e-32;
    double lo = 1e32;
    for (int k = 1; k <= test.zoneCount; ++k) {
      const double v = transverse[k] * 1000;
      if (v > hi) hi = v;
      if (v < lo) lo = v;
    }
    const double sum = hi + lo;
    if (result.c1s.size() == 1) result.firstSum = sum;
    if (!(std::fabs(sum) >= double(0.01f))) break;
    if (result.steps() >= stepLimit) {
      result.end = BalancingEnd::stepLimit;
      break;
    }
    const double next = c1 + sum / 200;
    if (!std::isfinite(next)) {
      result.end = BalancingEnd::diverged;
      break;
    }
    if (next == c1) {
      result.end = BalancingEnd::stalled;
      break;
    }
    c1 = next;
    result.c1s.push_back(c1);
  }
  return result;
}

}  // namespace lumaret::testing
