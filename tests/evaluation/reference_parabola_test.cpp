// The reference parabola's search stops scoring a candidate once it cannot win;
// it must choose exactly what scoring every pair in full chooses, ties and
// overflows included. The full scan is kept here as the reference.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/ControlFlow.h"
#include "evaluation/Arithmetic.h"
#include "evaluation/Wavefront.h"

namespace lumaret {
namespace {

struct Choice {
  bool overflow = false;
  double a = 0, b = 0, figure = 0;
  bool measurable = false;
  ZoneArray errors{};
};

// Every pair (i, j), j < i, scored over every edge; the later pair wins a tie.
Choice everyPair(const TestRecord& test, Evaluation evaluation) {
  Choice choice;
  try {
    const int n = zoneCountOf(test);
    const auto& r = test.zoneEdge;
    const auto& w = evaluation.wavefront;
    double bestA = 0, bestB = 0, best = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 0; j < i; ++j) {
        const double denominator = r[j] * r[j] - r[i] * r[i];
        if (denominator == 0) continue;
        const double a = checked((w[j] - w[i]) / denominator);
        const double b = checked(w[i] - a * (r[i] * r[i]));
        const double figure = scoreParabola(test, evaluation, a, b).figure;
        if (figure >= best) {
          best = figure;
          bestA = a;
          bestB = b;
        }
      }
    }
    const ParabolaScore chosen = placeReferenceParabola(test, evaluation, bestA, bestB);
    choice.a = bestA;
    choice.b = bestB;
    choice.measurable = chosen.peakToValley >= minimumMeasurablePeakToValley;
    choice.figure = choice.measurable ? chosen.figure : 0;
    choice.errors = evaluation.wavefrontError;
  } catch (const ConsoleError&) {
    choice.overflow = true;
  }
  return choice;
}

Choice fitted(const TestRecord& test, Evaluation evaluation) {
  Choice choice;
  try {
    fitReferenceParabola(test, evaluation);
    choice.a = evaluation.parabolaA;
    choice.b = evaluation.parabolaB;
    choice.figure = evaluation.wavefrontFigure;
    choice.measurable = evaluation.wavefrontErrorMeasurable;
    choice.errors = evaluation.wavefrontError;
  } catch (const ConsoleError&) {
    choice.overflow = true;
  }
  return choice;
}

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

::testing::AssertionResult sameChoice(const Choice& expected, const Choice& found, int n) {
  if (expected.overflow != found.overflow) return ::testing::AssertionFailure() << "overflow differs";
  if (expected.overflow) return ::testing::AssertionSuccess();
  if (bits(expected.a) != bits(found.a) || bits(expected.b) != bits(found.b)) {
    return ::testing::AssertionFailure() << "A, B " << expected.a << ", " << expected.b << " became " << found.a << ", "
                                         << found.b;
  }
  if (bits(expected.figure) != bits(found.figure) || expected.measurable != found.measurable) {
    return ::testing::AssertionFailure() << "figure differs";
  }
  for (int k = 0; k <= n; ++k) {
    if (bits(expected.errors[k]) != bits(found.errors[k])) return ::testing::AssertionFailure() << "error " << k;
  }
  return ::testing::AssertionSuccess();
}

// Random wavefronts of every kind the search meets: smooth ones near a
// parabola (the usual mirror), noise, values repeated or typed to few digits
// (ties), collinear points, a single zone, repeated edges (skipped pairs),
// huge values that overflow, points on two parallel lines in r² (whole runs of
// exact ties, the smallest error reached by many pairs), points a rounding off
// a parabola, and mixtures.
TEST(ReferenceParabola, TheShortSearchChoosesWhatTheFullOneChooses) {
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 100000; ++round) {
    const int kind = round % 10;
    const int n = kind == 4 ? 1 : 1 + static_cast<int>(unit(random) * 20);
    TestRecord test;
    test.zoneCount = n;
    Evaluation evaluation;
    double edge = kind == 5 ? 0 : unit(random) * 20;
    for (int k = 0; k <= n; ++k) {
      // Repeated edges give pairs with no parabola through them.
      if (k > 0 && !(kind == 6 && unit(random) < 0.3)) edge += 1 + unit(random) * 30;
      test.zoneEdge[static_cast<std::size_t>(k)] = kind == 8 ? std::round(edge) : edge;
    }
    const double curvature = (unit(random) - 0.5) * 1e-6;
    for (int k = 0; k <= n; ++k) {
      const double r = test.zoneEdge[static_cast<std::size_t>(k)];
      double w = 0;
      switch (kind) {
        case 0: w = curvature * r * r + (unit(random) - 0.5) * 1e-5; break;             // a mirror with scatter
        case 1: w = (unit(random) - 0.5) * 1e-3; break;                                   // noise
        case 2: w = std::round((unit(random) - 0.5) * 8) * 1e-5; break;                   // few values: ties
        case 3: w = 3e-6 * r - 1e-5; break;                                              // collinear in r
        case 4: w = (unit(random) - 0.5) * 1e-4; break;                                   // one zone
        case 5: w = curvature * r * r; break;                                             // an exact parabola
        case 6: w = (unit(random) - 0.5) * 1e-4; break;                                   // repeated edges
        case 7: w = unit(random) < 0.1 ? (unit(random) - 0.5) * 1e305 : unit(random) * 1e-4; break;  // overflow
        case 8: w = std::ldexp(r * r, -20) + (unit(random) < 0.5 ? 0x1p-14 : 0); break;  // two lines, exact
        case 9: w = curvature * r * r * (1 + (unit(random) - 0.5) * 1e-15); break;         // rounding off
      }
      if (k == 0) w = kind == 7 ? w : 0;
      evaluation.wavefront[static_cast<std::size_t>(k)] = w;
    }
    const Choice expected = everyPair(test, evaluation);
    const Choice found = fitted(test, evaluation);
    ASSERT_TRUE(sameChoice(expected, found, n)) << "round " << round << ", kind " << kind << ", " << n << " zones";
  }
}

}  // namespace
}  // namespace lumaret
