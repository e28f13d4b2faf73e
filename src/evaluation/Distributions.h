#pragma once

namespace lumaret {

// The few distribution functions the spread of the readings needs, for any
// positive (also fractional) degrees of freedom.

// P(T ≤ t) for Student's t with `degreesOfFreedom`.
double studentTDistribution(double t, double degreesOfFreedom);

// The p-quantile (0 < p < 1) of Student's t: t_{p, ν}; t_{0.95, 1} = 6.3138.
double studentTQuantile(double p, double degreesOfFreedom);

// P(X > x) for a chi-square variable with `degreesOfFreedom`.
double chiSquareUpperTail(double x, double degreesOfFreedom);

}  // namespace lumaret
