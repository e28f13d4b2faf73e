#include "evaluation/Wavefront.h"

#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>

#include "evaluation/Arithmetic.h"

namespace lumaret {

void integrateWavefront(const TestRecord& test, Evaluation& evaluation, int zone) {
  const double width = test.zoneEdge[zone] - test.zoneEdge[zone - 1];
  evaluation.wavefront[zone] = checked(evaluation.wavefront[zone - 1] + width * evaluation.slopeAngle[zone]);
}

namespace {

// The errors of the candidate A · r² + B at the edges 0 … n and its score;
// with `Store` the reference and the errors go into the evaluation as well.
// The search over all pairs scores without storing: the same arithmetic and
// the same checks, so the same score and the same errors.
template <bool Store>
ParabolaScore scoreEdges(const TestRecord& test, std::conditional_t<Store, Evaluation&, const Evaluation&> evaluation,
                         double a, double b) {
  const int n = zoneCountOf(test);
  // hi only grows from 0 and lo only falls from 0, so "error > 0 and above hi"
  // is "above hi": taken without branches, as the signs of the errors follow
  // no pattern a branch predictor could learn.
  double hi = 0;
  double lo = 0;
  for (int k = 0; k <= n; ++k) {
    const double r = test.zoneEdge[k];
    const double reference = checked(a * (r * r) + b);
    const double error = checked(reference - evaluation.wavefront[k]);
    if constexpr (Store) {
      evaluation.referenceParabola[k] = reference;
      evaluation.wavefrontError[k] = error;
    }
    hi = error > hi ? error : hi;
    lo = error < lo ? error : lo;
  }
  ParabolaScore score;
  score.peakToValley = std::fabs(hi) + std::fabs(lo);
  // A parabola that leaves no error at all is the best possible candidate.
  score.figure = score.peakToValley > 0 ? testWavelength / score.peakToValley
                                        : std::numeric_limits<double>::infinity();
  return score;
}

}  // namespace

ParabolaScore scoreParabola(const TestRecord& test, const Evaluation& evaluation, double a, double b) {
  return scoreEdges<false>(test, evaluation, a, b);
}

ParabolaScore placeReferenceParabola(const TestRecord& test, Evaluation& evaluation, double a, double b) {
  const ParabolaScore score = scoreEdges<true>(test, evaluation, a, b);
  evaluation.parabolaA = a;
  evaluation.parabolaB = b;
  return score;
}

namespace {

// Values far below the largest double: a candidate whose |A| · r² + |B| + |w|
// stays under it cannot overflow at any edge.
constexpr double overflowFree = 1e300;

// The figure of candidate A · r² + B through edges i and j, computed as
// scoreEdges computes it, or nothing as soon as the peak-to-valley error of the
// edges seen so far gives a figure below `atLeast`: the error only grows with
// more edges, and the figure only falls, so such a candidate cannot reach
// `atLeast`. The edges farthest from the pair come first (the outermost ones
// and the one halfway between the pair), where a poor candidate shows itself;
// the largest and smallest error, and so the score, do not depend on the order.
// `roughCut` (about λ / atLeast) only spares divisions while the error is small.
std::optional<double> figureReaching(const TestRecord& test, const Evaluation& evaluation, int n, int i, int j,
                                     double a, double b, double atLeast, double roughCut) {
  double hi = 0;
  double lo = 0;
  const auto fallsShort = [&](int k) {
    const double r = test.zoneEdge[k];
    const double reference = checked(a * (r * r) + b);
    const double error = checked(reference - evaluation.wavefront[k]);
    hi = error > hi ? error : hi;
    lo = error < lo ? error : lo;
    const double peakToValley = std::fabs(hi) + std::fabs(lo);
    return peakToValley > roughCut && testWavelength / peakToValley < atLeast;
  };
  const int halfway = (i + j) / 2;
  if (fallsShort(0) || fallsShort(n)) return std::nullopt;
  if (halfway > 0 && halfway < n && fallsShort(halfway)) return std::nullopt;
  for (int k = 1; k < n; ++k) {
    if (k != halfway && fallsShort(k)) return std::nullopt;
  }
  const double peakToValley = std::fabs(hi) + std::fabs(lo);
  return peakToValley > 0 ? testWavelength / peakToValley : std::numeric_limits<double>::infinity();
}

}  // namespace

void fitReferenceParabola(const TestRecord& test, Evaluation& evaluation) {
  const int n = zoneCountOf(test);
  const auto& r = test.zoneEdge;
  const auto& w = evaluation.wavefront;
  // The parabola through edges i and j; false where r[i]² = r[j]².
  const auto through = [&](int i, int j, double& a, double& b) {
    const double denominator = r[j] * r[j] - r[i] * r[i];
    if (denominator == 0) return false;
    a = checked((w[j] - w[i]) / denominator);
    b = checked(w[i] - a * (r[i] * r[i]));
    return true;
  };

  // The chosen pair is the last, in the order (i, j) with j < i, of those with
  // the largest figure. A candidate below a figure some pair is known to reach
  // cannot be it, so its scan stops as soon as it falls below that figure: a
  // bound from the neighbouring pairs first, then the best so far. The pairs
  // that can reach it are scored to the last edge as before, so the choice,
  // its figure and its errors are those of the scan of every pair in full.
  double known = 0;
  for (int i = 1; i <= n; ++i) {
    double a = 0;
    double b = 0;
    if (through(i, i - 1, a, b)) known = std::max(known, scoreParabola(test, evaluation, a, b).figure);
  }
  double largestSquare = 0;
  double largestWavefront = 0;
  for (int k = 0; k <= n; ++k) {
    largestSquare = std::max(largestSquare, r[k] * r[k]);
    largestWavefront = std::max(largestWavefront, std::fabs(w[k]));
  }

  double bestA = 0;
  double bestB = 0;
  double best = 0;
  double cutFor = 0;
  double roughCut = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= n; ++i) {
    for (int j = 0; j < i; ++j) {
      double a = 0;
      double b = 0;
      if (!through(i, j, a, b)) continue;
      // A candidate that might overflow at a later edge is scanned to its end,
      // so that the overflow is raised wherever the full scan raises it.
      const bool mayOverflow = !(std::fabs(a) * largestSquare + std::fabs(b) + largestWavefront < overflowFree);
      const double atLeast = mayOverflow ? 0 : std::max(known, best);
      if (atLeast != cutFor) {
        cutFor = atLeast;
        roughCut = atLeast > 0 ? testWavelength / atLeast : std::numeric_limits<double>::infinity();
      }
      const std::optional<double> figure = figureReaching(test, evaluation, n, i, j, a, b, atLeast, roughCut);
      if (figure && *figure >= best) {
        best = *figure;
        bestA = a;
        bestB = b;
      }
    }
  }

  const ParabolaScore chosen = placeReferenceParabola(test, evaluation, bestA, bestB);
  evaluation.wavefrontErrorMeasurable = chosen.peakToValley >= minimumMeasurablePeakToValley;
  evaluation.wavefrontFigure = evaluation.wavefrontErrorMeasurable ? chosen.figure : 0;
}

}  // namespace lumaret
