/*
 * Turns a test's zone readings into a spline over ρ and answers for its value and its integral at
 * any ρ. The constructor checks the test, then fills the knots, second derivatives, end slopes and
 * running integrals in that order, since each step reads the ones before it. The const evaluators
 * then only read these tables. They share one numbering of pieces: −1 is the line before the first
 * knot, and the last knot's index is the line beyond it.
 */
#include "shadows/MeasuredSurface.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/Messages.h"

namespace lumaret {

namespace {

// ∫ over the part b ∈ [0, B] of a spline segment of width h from knot values
// y0, y1 and second derivatives m0, m1, in units of the segment (times h).
double segmentIntegral(double h, double y0, double y1, double m0, double m1, double b) {
  // These are the integrals from 0 to b of the weights 1 − b, b, a³ − a and b³ − b in
  // nullReadingIn, so the two formulas must change together. Over a whole segment (b = 1) the
  // result is h (y0 + y1) / 2 − h³ (m0 + m1) / 24.
  const double linear0 = b - b * b / 2;
  const double linear1 = b * b / 2;
  const double a = 1 - b;
  const double cubic0 = (1 - a * a * a * a) / 4 - linear0;
  const double cubic1 = b * b * b * b / 4 - linear1;
  return h * (y0 * linear0 + y1 * linear1 + h * h / 6 * (m0 * cubic0 + m1 * cubic1));
}

}  // namespace

// Needs outer > inner, or the quotient is 0/0. A zone from 10 to 20 gives 0.6 · 3100000 / 7000 ≈
// 265.7, a radius of 16.3 rather than the middle 15.
double balanceRho(double inner, double outer) {
  const double inner3 = inner * inner * inner;
  const double outer3 = outer * outer * outer;
  return 0.6 * (outer3 * outer * outer - inner3 * inner * inner) / (outer3 - inner3);
}

MeasuredSurface::MeasuredSurface(const ShadowTest& test)
    : aperture_(test.aperture), radius_(test.radiusOfCurvature), movingSource_(test.movingSource) {
  const std::size_t zones = test.meanReadings.size();
  // The negated comparisons also reject NaN, for which every comparison is false.
  if (!(aperture_ > 0) || !(radius_ > 0) || !std::isfinite(aperture_) || !std::isfinite(radius_)) {
    throw std::invalid_argument(trLater("aperture and radius of curvature must be positive"));
  }
  if (zones == 0 || test.zoneEdges.size() != zones + 1) {
    throw std::invalid_argument(trLater("the test has no zones"));
  }
  for (std::size_t k = 0; k < zones; ++k) {
    const double inner = test.zoneEdges[k];
    const double outer = test.zoneEdges[k + 1];
    // Strictly increasing edges make the knots strictly increasing too, so no segment width h
    // below is zero.
    if (!(inner >= 0) || !(outer > inner) || !std::isfinite(test.meanReadings[k])) {
      throw std::invalid_argument(trLater("zone edges must increase from 0 or more"));
    }
  }
  // The tolerance lets an outer edge equal to half the aperture pass despite rounding.
  if (test.zoneEdges.back() > aperture_ / 2 * (1 + 1e-9)) {
    throw std::invalid_argument(trLater("a zone edge lies beyond the rim"));
  }
  innerRadius_ = test.zoneEdges.front();

  for (std::size_t k = 0; k < zones; ++k) {
    knotRho_.push_back(balanceRho(test.zoneEdges[k], test.zoneEdges[k + 1]));
    knotValue_.push_back(test.meanReadings[k]);
  }
  // The zeros stay at both end knots, and with one or two zones everywhere, which leaves a
  // constant or a straight line.
  secondDerivative_.assign(zones, 0);

  // The natural spline's second derivatives: a tridiagonal system over the
  // inner knots, solved by elimination.
  if (zones >= 3) {
    // Row i belongs to knot i + 1. Its entry left of the diagonal is h0, eliminated as soon as the
    // row is built; the diagonal outweighs its neighbours, so no pivoting is needed.
    const std::size_t inner = zones - 2;
    std::vector<double> diagonal(inner), upper(inner), right(inner);
    for (std::size_t i = 0; i < inner; ++i) {
      const double h0 = knotRho_[i + 1] - knotRho_[i];
      const double h1 = knotRho_[i + 2] - knotRho_[i + 1];
      diagonal[i] = 2 * (h0 + h1);
      upper[i] = h1;
      right[i] = 6 * ((knotValue_[i + 2] - knotValue_[i + 1]) / h1 -
                      (knotValue_[i + 1] - knotValue_[i]) / h0);
      if (i > 0) {
        const double factor = h0 / diagonal[i - 1];
        diagonal[i] -= factor * upper[i - 1];
        right[i] -= factor * right[i - 1];
      }
    }
    for (std::size_t i = inner; i-- > 0;) {
      const double next = i + 1 < inner ? secondDerivative_[i + 2] : 0;
      secondDerivative_[i + 1] = (right[i] - upper[i] * next) / diagonal[i];
    }
  }

  if (zones >= 2) {
    const double h0 = knotRho_[1] - knotRho_[0];
    // The spline's own slope at the first knot, so the line continues it without a kink. One zone
    // leaves both slopes 0.
    startSlope_ = (knotValue_[1] - knotValue_[0]) / h0 - h0 * secondDerivative_[1] / 6;
    const double hn = knotRho_[zones - 1] - knotRho_[zones - 2];
    endSlope_ = (knotValue_[zones - 1] - knotValue_[zones - 2]) / hn +
                hn * secondDerivative_[zones - 2] / 6;
  }

  integralAtKnot_.assign(zones, 0);
  // The integral of the starting line from ρ = 0 to the first knot.
  integralAtKnot_[0] = knotValue_[0] * knotRho_[0] - startSlope_ * knotRho_[0] * knotRho_[0] / 2;
  for (std::size_t i = 0; i + 1 < zones; ++i) {
    const double h = knotRho_[i + 1] - knotRho_[i];
    integralAtKnot_[i + 1] = integralAtKnot_[i] +
                             segmentIntegral(h, knotValue_[i], knotValue_[i + 1],
                                             secondDerivative_[i], secondDerivative_[i + 1], 1);
  }
}

int MeasuredSurface::segment(double rho) const {
  // The last knot at or below ρ; −1 below the first.
  const auto above = std::upper_bound(knotRho_.begin(), knotRho_.end(), rho);
  return static_cast<int>(above - knotRho_.begin()) - 1;
}

double MeasuredSurface::nullReading(double rho) const { return nullReadingIn(segment(rho), rho); }

double MeasuredSurface::nullReading(double rho, int& segmentHint) const {
  const int i = segmentHint;
  const int last = zoneCount() - 1;
  // The hint stands if ρ lies in its segment; else the search finds it.
  const bool stands = i < 0 ? rho < knotRho_[0]
                            : i <= last && knotRho_[i] <= rho && (i == last || rho < knotRho_[i + 1]);
  // Any negative hint means the piece before the first knot, and one past the last knot fails
  // before a knot is read.
  if (!stands) segmentHint = segment(rho);
  return nullReadingIn(segmentHint, rho);
}

double MeasuredSurface::nullReadingIn(int i, double rho) const {
  const int last = zoneCount() - 1;
  if (i < 0) return knotValue_[0] + startSlope_ * (rho - knotRho_[0]);
  if (i >= last) return knotValue_[last] + endSlope_ * (rho - knotRho_[last]);
  const double h = knotRho_[i + 1] - knotRho_[i];
  const double b = (rho - knotRho_[i]) / h;
  const double a = 1 - b;
  // Both cubic terms vanish at b = 0 and b = 1, so the knots keep their readings exactly.
  return a * knotValue_[i] + b * knotValue_[i + 1] +
         ((a * a * a - a) * secondDerivative_[i] + (b * b * b - b) * secondDerivative_[i + 1]) * h *
             h / 6;
}

double MeasuredSurface::nullReadingIntegral(double rho) const {
  const int i = segment(rho);
  const int last = zoneCount() - 1;
  if (i < 0) return knotValue_[0] * rho + startSlope_ * (rho * rho / 2 - knotRho_[0] * rho);
  if (i >= last) {
    const double t = rho - knotRho_[last];
    return integralAtKnot_[last] + knotValue_[last] * t + endSlope_ * t * t / 2;
  }
  const double h = knotRho_[i + 1] - knotRho_[i];
  // Only the part of the segment up to ρ is integrated here; the whole pieces before it are
  // already summed in integralAtKnot_.
  return integralAtKnot_[i] + segmentIntegral(h, knotValue_[i], knotValue_[i + 1],
                                              secondDerivative_[i], secondDerivative_[i + 1],
                                              (rho - knotRho_[i]) / h);
}

}  // namespace lumaret
