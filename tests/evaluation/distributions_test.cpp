// Student's t and chi-square against tabulated values.

#include <gtest/gtest.h>

#include <cmath>

#include "evaluation/Distributions.h"

namespace lumaret {
namespace {

TEST(Distributions, StudentTQuantilesAreTheTabulatedOnes) {
  struct Case {
    double p;
    double nu;
    double t;
  };
  const Case cases[] = {
      {0.95, 1, 6.313751514675},  {0.95, 2, 2.919985580354}, {0.95, 5, 2.015048373333},
      {0.95, 10, 1.812461122811}, {0.95, 1e6, 1.644855},      {0.975, 3, 3.182446305284},
      {0.05, 4, -2.131846786326}, {0.5, 7, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(studentTQuantile(c.p, c.nu), c.t, 1e-6 * (1 + std::abs(c.t))) << c.p << " " << c.nu;
}

TEST(Distributions, StudentTDistributionHasItsClosedFormsForOneAndTwoDegrees) {
  // ν = 1 is Cauchy's, 1/2 + atan(t)/π; ν = 2 is 1/2 + t / (2 √(2 + t²)).
  for (const double t : {-30.0, -2.5, -0.3, 0.0, 0.7, 4.0, 100.0}) {
    EXPECT_NEAR(studentTDistribution(t, 1), 0.5 + std::atan(t) / std::acos(-1.0), 1e-12) << t;
    EXPECT_NEAR(studentTDistribution(t, 2), 0.5 + t / (2 * std::sqrt(2 + t * t)), 1e-12) << t;
  }
  // A fractional ν, as a zone's share of the pooled degrees of freedom has it.
  const double q = studentTQuantile(0.95, 0.75);
  EXPECT_NEAR(studentTDistribution(q, 0.75), 0.95, 1e-12);
}

TEST(Distributions, ChiSquareUpperTailsAreTheTabulatedOnes) {
  struct Case {
    double x;
    double nu;
    double tail;
  };
  const Case cases[] = {
      {0, 3, 1}, {3.841458820694, 1, 0.05}, {9.210340371976, 2, 0.01}, {11.070497693517, 5, 0.05},
      {1.145476226061, 5, 0.95}, {37.566234786, 20, 0.01},
  };
  for (const Case& c : cases) EXPECT_NEAR(chiSquareUpperTail(c.x, c.nu), c.tail, 1e-9) << c.x << " " << c.nu;
}

}  // namespace
}  // namespace lumaret
