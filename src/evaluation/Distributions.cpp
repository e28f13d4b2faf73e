#include "evaluation/Distributions.h"

#include <cmath>
#include <initializer_list>
#include <limits>

namespace lumaret {

namespace {

// The continued fractions and series below stop at this relative change, or
// after this many terms (they converge in far fewer for the arguments here).
constexpr double convergence = 1e-15;
constexpr int maximumTerms = 500;
constexpr double tiny = 1e-300;

// The regularised incomplete beta function I_x(a, b), by its continued
// fraction (modified Lentz), taken on the side where it converges fast.
double incompleteBeta(double x, double a, double b) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  if (x > (a + 1) / (a + b + 2)) return 1 - incompleteBeta(1 - x, b, a);
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x)) / a;
  double c = 1;
  double d = 1 - (a + b) * x / (a + 1);
  d = 1 / (std::fabs(d) < tiny ? tiny : d);
  double f = d;
  for (int m = 1; m <= maximumTerms; ++m) {
    for (const bool even : {true, false}) {
      const double numerator = even ? m * (b - m) * x / ((a + 2 * m - 1) * (a + 2 * m))
                                    : -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 2 * m + 1));
      d = 1 + numerator * d;
      d = 1 / (std::fabs(d) < tiny ? tiny : d);
      c = 1 + numerator / c;
      if (std::fabs(c) < tiny) c = tiny;
      f *= c * d;
    }
    if (std::fabs(c * d - 1) < convergence) break;
  }
  return front * f;
}

// The regularised upper incomplete gamma function Q(a, x): a series below
// x = a + 1, a continued fraction above.
double upperIncompleteGamma(double a, double x) {
  if (x <= 0) return 1;
  const double front = std::exp(a * std::log(x) - x - std::lgamma(a));
  if (x < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int n = 1; n <= maximumTerms; ++n) {
      term *= x / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * convergence) break;
    }
    return 1 - front * sum;
  }
  double b = x + 1 - a;
  double c = 1 / tiny;
  double d = 1 / b;
  double h = d;
  for (int n = 1; n <= maximumTerms; ++n) {
    const double an = -n * (n - a);
    b += 2;
    d = an * d + b;
    d = 1 / (std::fabs(d) < tiny ? tiny : d);
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    h *= d * c;
    if (std::fabs(d * c - 1) < convergence) break;
  }
  return front * h;
}

}  // namespace

double studentTDistribution(double t, double degreesOfFreedom) {
  const double nu = degreesOfFreedom;
  const double tail = 0.5 * incompleteBeta(nu / (nu + t * t), nu / 2, 0.5);
  return t >= 0 ? 1 - tail : tail;
}

double studentTQuantile(double p, double degreesOfFreedom) {
  if (!(p > 0 && p < 1) || !(degreesOfFreedom > 0)) return std::numeric_limits<double>::quiet_NaN();
  if (p < 0.5) return -studentTQuantile(1 - p, degreesOfFreedom);
  // Bisection on the distribution function: it is monotone, and the bracket
  // doubles until it holds the quantile.
  double low = 0;
  double high = 1;
  while (studentTDistribution(high, degreesOfFreedom) < p && high < 1e12) high *= 2;
  for (int step = 0; step < 200 && high - low > 1e-13 * high; ++step) {
    const double middle = (low + high) / 2;
    (studentTDistribution(middle, degreesOfFreedom) < p ? low : high) = middle;
  }
  return (low + high) / 2;
}

double chiSquareUpperTail(double x, double degreesOfFreedom) {
  return upperIncompleteGamma(degreesOfFreedom / 2, x / 2);
}

}  // namespace lumaret
