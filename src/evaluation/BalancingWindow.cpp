#include "evaluation/BalancingWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "evaluation/Arithmetic.h"
#include "evaluation/ZoneReduction.h"

namespace lumaret {

namespace {

// A balancing window spans this many of the last step on either side of the c1
// it was set up at. Steps shrink slowly, so a window lasts for dozens of steps,
// and a narrow window leaves few zones that can hold an extreme.
constexpr double windowSpanInSteps = 64;
// The span of the first window after the first step; each next one is twice
// as wide, up to windowSpanInSteps.
constexpr double firstWindowSpanInSteps = 4;
// Relative slack of the window's bounds: far more than the few roundings that
// separate a computed product from the exact one, so no candidate is lost.
constexpr double windowSlack = 1e-12;
// Absolute slack for products that come near the subnormal range.
constexpr double windowFloor = 1e-300;

// The zones that can hold the largest or the smallest product (d − c1) · H
// while c1 stays within the window [low, high].
struct BalancingWindow {
  double low = std::numeric_limits<double>::infinity();  // empty until set up
  double high = -std::numeric_limits<double>::infinity();
  // Only the first maxCount and minCount entries are set and read.
  std::array<int, maxZones> maxZoneIndex;
  std::array<int, maxZones> minZoneIndex;
  int maxCount = 0;
  int minCount = 0;

  // A window of no width at `c1` with every zone a candidate: what setUp(…, c1,
  // 0) leaves, apart from the zones it rules out, which hold no extreme there.
  void holdAll(int n, double c1) {
    for (int i = 0; i < n; ++i) maxZoneIndex[i] = minZoneIndex[i] = i;
    maxCount = minCount = n;
    low = high = c1;
  }

  // Sets the window up around `c1` with `halfWidth` on either side. For any c1
  // in the window, each product lies within its bounds below; a zone whose
  // upper bound lies under the largest lower bound can never be the maximum
  // (and the mirror image for the minimum), so only the others are kept.
  void setUp(const std::array<double, maxZones>& deviation, const std::array<double, maxZones>& meanRadius, int n,
             double c1, double halfWidth) {
    std::array<double, maxZones> upper;  // zones 0 … n − 1 set
    std::array<double, maxZones> lower;
    double maxFloor = -std::numeric_limits<double>::infinity();
    double minCeiling = std::numeric_limits<double>::infinity();
    bool finite = std::isfinite(halfWidth);
    for (int i = 0; i < n; ++i) {
      const double h = std::fabs(meanRadius[i]);
      const double product = (deviation[i] - c1) * meanRadius[i];
      const double spread = halfWidth * h;
      const double slack =
          windowSlack * (std::fabs(product) + spread + (std::fabs(c1) + std::fabs(deviation[i])) * h) + windowFloor;
      upper[i] = product + spread + slack;
      lower[i] = product - spread - slack;
      finite = finite && std::isfinite(upper[i]) && std::isfinite(lower[i]);
      maxFloor = std::max(maxFloor, lower[i]);
      minCeiling = std::min(minCeiling, upper[i]);
    }
    maxCount = 0;
    minCount = 0;
    for (int i = 0; i < n; ++i) {
      // Bounds that overflow prove nothing: every zone stays in.
      if (!finite || upper[i] >= maxFloor) maxZoneIndex[maxCount++] = i;
      if (!finite || lower[i] <= minCeiling) minZoneIndex[minCount++] = i;
    }
    low = c1 - halfWidth;
    high = c1 + halfWidth;
  }
};

// The largest and the smallest product (d − c1) · H over a window's candidate
// zones, the same values as over all zones for any c1 inside the window.
class WindowExtremes {
 public:
  WindowExtremes(const BalancingWindow& window, const std::array<double, maxZones>& deviation,
                 const std::array<double, maxZones>& meanRadius)
      : maxCount_(window.maxCount), minCount_(window.minCount) {
    for (int j = 0; j < maxCount_; ++j) {
      maxDeviation_[j] = deviation[window.maxZoneIndex[j]];
      maxRadius_[j] = meanRadius[window.maxZoneIndex[j]];
    }
    for (int j = 0; j < minCount_; ++j) {
      minDeviation_[j] = deviation[window.minZoneIndex[j]];
      minRadius_[j] = meanRadius[window.minZoneIndex[j]];
    }
  }

  void operator()(double c1, double& productMax, double& productMin) const {
    productMax = -std::numeric_limits<double>::infinity();
    productMin = std::numeric_limits<double>::infinity();
    for (int j = 0; j < maxCount_; ++j) {
      const double product = (maxDeviation_[j] - c1) * maxRadius_[j];
      productMax = product > productMax ? product : productMax;
    }
    for (int j = 0; j < minCount_; ++j) {
      const double product = (minDeviation_[j] - c1) * minRadius_[j];
      productMin = product < productMin ? product : productMin;
    }
  }

 private:
  int maxCount_;
  int minCount_;
  // The candidates' d and H, the first maxCount_ and minCount_ entries set.
  std::array<double, maxZones> maxDeviation_;
  std::array<double, maxZones> maxRadius_;
  std::array<double, maxZones> minDeviation_;
  std::array<double, maxZones> minRadius_;
};

// The common case of a window with one candidate for each extreme, without the
// loops: the balancing spends almost all its steps here.
class PairExtremes {
 public:
  PairExtremes(const BalancingWindow& window, const std::array<double, maxZones>& deviation,
               const std::array<double, maxZones>& meanRadius)
      : maxDeviation_(deviation[window.maxZoneIndex[0]]),
        maxRadius_(meanRadius[window.maxZoneIndex[0]]),
        minDeviation_(deviation[window.minZoneIndex[0]]),
        minRadius_(meanRadius[window.minZoneIndex[0]]) {}

  void operator()(double c1, double& productMax, double& productMin) const {
    productMax = (maxDeviation_ - c1) * maxRadius_;
    productMin = (minDeviation_ - c1) * minRadius_;
  }

 private:
  double maxDeviation_;
  double maxRadius_;
  double minDeviation_;
  double minRadius_;
};

// Where a run of balancing steps stands.
struct BalancingState {
  double c1 = 0;
  double lastStep = 0;  // the change of c1 in the last step, 0 before the first
  std::int64_t step = 0;
  bool done = false;
  BalancingEnd end = BalancingEnd::converged;
};

// What the program's balancing keeps of the c1 on the way: nothing.
struct NoPath {
  void operator()(double) const {}
};

// Every c1 on the way, for balancingPath.
struct RecordedPath {
  std::vector<double>& c1s;
  void operator()(double c1) const { c1s.push_back(c1); }
};

// Takes balancing steps while c1 stays in the window, with the extremes that
// `extremes` picks; `path` sees every new c1. The state the loop carries is
// held in locals, so no store can make the compiler reload it on the way from
// one c1 to the next; `extremes` is read in place (a copy of its arrays would
// cost more than the steps of a short window).
template <class Extremes, class Path>
void stepWithinWindow(BalancingState& state, const BalancingWindow& window, const Extremes& extremes, const double twoR,
                      const std::int64_t stepLimit, const Path path) {
  const double low = window.low;
  const double high = window.high;
  double c1 = state.c1;
  double lastStep = state.lastStep;
  std::int64_t step = state.step;
  bool done = false;
  BalancingEnd end = BalancingEnd::converged;
  while (c1 >= low && c1 <= high) {
    double productMax = 0;
    double productMin = 0;
    extremes(c1, productMax, productMin);
    // The zone pass raises an overflow where a transverse aberration is not
    // finite. At the c1 the balancing started from that is the test's own
    // error; at a c1 the steps have led to, the balancing has diverged.
    if (!std::isfinite(productMax) || !std::isfinite(productMin)) {
      if (step == 0) throw ConsoleError(ErrorNumber::overflow);
      done = true;
      end = BalancingEnd::diverged;
      break;
    }

    double hi = balanceStartMaximum;
    double lo = balanceStartMinimum;
    const double vMax = productMax / twoR * micrometresPerMillimetre;
    const double vMin = productMin / twoR * micrometresPerMillimetre;
    if (vMax > hi) hi = vMax;
    if (vMin < lo) lo = vMin;
    const double sum = hi + lo;
    if (!(std::fabs(sum) >= balanceThreshold)) {
      done = true;
      break;
    }

    if (step >= stepLimit) {
      done = true;
      end = BalancingEnd::stepLimit;
      break;
    }
    lastStep = sum / balanceStepDivisor;
    const double next = c1 + lastStep;
    if (!std::isfinite(next)) {
      done = true;
      end = BalancingEnd::diverged;
      break;
    }
    // A c1 that no longer changes would repeat the same step for ever.
    if (next == c1) {
      done = true;
      end = BalancingEnd::stalled;
      break;
    }
    c1 = next;
    ++step;
    path(c1);
  }
  state.c1 = c1;
  state.lastStep = lastStep;
  state.step = step;
  state.done = done;
  state.end = end;
}

// The balancing iteration without the stores of the zone pass. Each step needs
// only the largest and the smallest transverse aberration; since
// TA · 1000 = ((d − c1) · H / 2R) · 1000 is a monotone function of the product
// (d − c1) · H, the extremes are picked on that product and only those two are
// carried through the division. The zones that may hold an extreme are chosen
// afresh whenever c1 leaves the current window, and only those are looked at.
// Every operation that reaches c1 is the one the zone pass performs, in the
// same order, so c1 comes out bit for bit the same. `deviation` holds
// d = M − H² / R, `meanRadius` H (both negated with 2R where R < 0, see below).
template <class Path>
Balancing balanceDeviations(const std::array<double, maxZones>& deviation, const std::array<double, maxZones>& meanRadius,
                            int n, double twoR, double startC1, std::int64_t stepLimit, const Path path) {
  BalancingState state;
  state.c1 = checked(startC1);
  path(state.c1);
  BalancingWindow window;
  // The first step has no last step to size a window by: it is taken over all
  // zones, without setting up the window of no width.
  window.holdAll(n, state.c1);
  stepWithinWindow(state, window, WindowExtremes(window, deviation, meanRadius), twoR, stepLimit, path);
  // The windows start narrow, so that a short balancing (a spread's draw
  // starts near its end) looks at few zones, and widen to the full span, so
  // that a long one sets up few windows.
  double span = firstWindowSpanInSteps;
  while (!state.done) {
    window.setUp(deviation, meanRadius, n, state.c1, span * std::fabs(state.lastStep));
    span = std::min(2 * span, windowSpanInSteps);
    if (window.maxCount == 1 && window.minCount == 1) {
      stepWithinWindow(state, window, PairExtremes(window, deviation, meanRadius), twoR, stepLimit, path);
    } else {
      stepWithinWindow(state, window, WindowExtremes(window, deviation, meanRadius), twoR, stepLimit, path);
    }
  }
  return {state.c1, state.step, state.end};
}

// A negative R (possible only in a loaded file) would turn the order of the
// products round. With H and 2R both negated instead, every product and
// every quotient keeps its exact value, and the largest product stays the
// largest transverse aberration.
double orientRadius(double radius, std::array<double, maxZones>& meanRadius, int n) {
  double twoR = 2 * radius;
  if (twoR < 0) {
    twoR = -twoR;
    for (int i = 0; i < n; ++i) meanRadius[i] = -meanRadius[i];
  }
  return twoR;
}

template <class Path>
Balancing balanceByZoneWindows(const TestRecord& test, std::int64_t stepLimit, const Path path) {
  const int n = zoneCountOf(test);
  const double radius = test.radiusOfCurvature;
  requireNonZero(radius);

  std::array<double, maxZones> deviation{};  // d = M − H² / R, fixed during the balancing
  std::array<double, maxZones> meanRadius{};
  for (int k = 1; k <= n; ++k) {
    const double h = test.zoneMeanRadius[k];
    requireNonZero(h);  // the zone pass divides by H for the tolerance
    const double ideal = checked(h * h / radius);
    deviation[k - 1] = checked(test.meanReading[k] - ideal);
    meanRadius[k - 1] = h;
  }
  const double twoR = orientRadius(radius, meanRadius, n);
  return balanceDeviations(deviation, meanRadius, n, twoR, test.c1.value, stepLimit, path);
}

}  // namespace

Balancing balanceC1(const TestRecord& test, std::int64_t stepLimit) {
  return balanceByZoneWindows(test, stepLimit, NoPath{});
}

ZoneBalancer::ZoneBalancer(const TestRecord& test) : zoneCount_(zoneCountOf(test)) {
  const double radius = test.radiusOfCurvature;
  requireNonZero(radius);
  for (int k = 1; k <= zoneCount_; ++k) {
    const double h = test.zoneMeanRadius[k];
    requireNonZero(h);
    idealReading_[k] = checked(h * h / radius);
    meanRadius_[k - 1] = h;
  }
  twoR_ = orientRadius(radius, meanRadius_, zoneCount_);
}

Balancing ZoneBalancer::balance(const ZoneArray& meanReading, double startC1, std::int64_t stepLimit) const {
  std::array<double, maxZones> deviation;
  for (int k = 1; k <= zoneCount_; ++k) deviation[k - 1] = checked(meanReading[k] - idealReading_[k]);
  return balanceDeviations(deviation, meanRadius_, zoneCount_, twoR_, startC1, stepLimit, NoPath{});
}

std::vector<double> balancingPath(const TestRecord& test, std::int64_t stepLimit) {
  std::vector<double> c1s;
  balanceByZoneWindows(test, stepLimit, RecordedPath{c1s});
  return c1s;
}

}  // namespace lumaret
