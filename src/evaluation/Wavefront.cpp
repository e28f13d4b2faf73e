#include "evaluation/Wavefront.h"

#include <cmath>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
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

// A lower bound a · slope − offset of a candidate's peak-to-valley error as a
// function of its A (see hullGuide).
struct Piece {
  double slope = 0;
  double offset = 0;
};

// What the hulls give the search: the pair of the hull edge with the smallest
// peak-to-valley error (first > second, as the search orders its pairs) and
// the pieces of that error on either side of it.
struct HullGuide {
  int first = 0;
  int second = 0;
  std::array<Piece, 3> pieces{};
};

using EdgeIndices = std::array<int, maxZones + 1>;

// The lower convex chain of the points (x[k], sign · w[k]), k = 0 … n, with x
// nondecreasing, as edge indices from left to right; of points with the same x
// only the lowest. Returns the number of its points.
int lowerChain(const ZoneArray& x, const ZoneArray& w, int n, double sign, EdgeIndices& chain) {
  int m = 0;
  for (int k = 0; k <= n; ++k) {
    const double v = sign * w[k];
    if (m > 0 && x[chain[m - 1]] == x[k]) {
      if (v >= sign * w[chain[m - 1]]) continue;
      --m;
    }
    while (m >= 2) {
      const int o = chain[m - 2];
      const int p = chain[m - 1];
      const double vo = sign * w[o];
      const double turn = (x[p] - x[o]) * (v - vo) - (sign * w[p] - vo) * (x[k] - x[o]);
      if (turn > 0) break;
      --m;
    }
    chain[m++] = k;
  }
  return m;
}

// With x = r², a candidate's errors are A · x − w + B: their spread, the
// peak-to-valley error, does not depend on B and is a convex function P(A)
// made of pieces A · (x_p − x_q) − (w_p − w_q), p the point of the lower hull
// of the points (x, w) farthest below the line and q that of the upper hull
// farthest above it. As A grows, p moves right along the lower hull and q left
// along the upper one; P is smallest where x_p − x_q turns from negative to
// positive, at the slope of a hull edge. Any two points give a piece that
// bounds P from below for every A, whatever rounding did to the hulls, so the
// hulls only decide how well the bounds prune, never what is chosen.
// Nothing where fewer than two different x remain.
std::optional<HullGuide> hullGuide(const ZoneArray& x, const ZoneArray& w, int n) {
  EdgeIndices lower{};
  EdgeIndices upper{};
  const int lowerCount = lowerChain(x, w, n, 1, lower);
  const int upperCount = lowerChain(x, w, n, -1, upper);
  if (lowerCount < 2 || upperCount < 2) return std::nullopt;
  const auto slopeOf = [&](int p, int q) { return (w[q] - w[p]) / (x[q] - x[p]); };
  const auto pieceOf = [&](int onLower, int onUpper) {
    return Piece{x[lower[onLower]] - x[upper[onUpper]], w[lower[onLower]] - w[upper[onUpper]]};
  };
  constexpr double beyond = std::numeric_limits<double>::infinity();
  // Steps to the next slope at which p or q moves; false at the last one.
  int onLower = 0;
  int onUpper = upperCount - 1;
  HullGuide guide;
  const auto step = [&](bool keepPair) {
    const double lowerNext = onLower + 1 < lowerCount ? slopeOf(lower[onLower], lower[onLower + 1]) : beyond;
    const double upperNext = onUpper > 0 ? slopeOf(upper[onUpper - 1], upper[onUpper]) : beyond;
    if (lowerNext == beyond && upperNext == beyond) return false;
    if (lowerNext <= upperNext) {
      ++onLower;
      if (keepPair) guide.first = lower[onLower], guide.second = lower[onLower - 1];
    } else {
      --onUpper;
      if (keepPair) guide.first = upper[onUpper + 1], guide.second = upper[onUpper];
    }
    return true;
  };
  Piece before = pieceOf(onLower, onUpper);
  Piece last = before;
  while (last.slope < 0) {
    if (!step(true)) return std::nullopt;
    before = last;
    last = pieceOf(onLower, onUpper);
  }
  Piece after = last;
  if (step(false)) after = pieceOf(onLower, onUpper);
  // The pieces farther out are not kept: the candidates near the smallest P
  // are bounded by these, and the farther ones lie well above them.
  guide.pieces = {before, last, after};
  return guide;
}

// The candidates that can be chosen are those the scan would score at or above
// the best figure; the others are known by a bound below and never scanned.
// The bound of a candidate of slope A is the largest of the hull pieces at A.
// The scan's own peak-to-valley differs from the exact spread P(A) by the
// rounding of each error, at most a few units in the last place of
// |A| · x + |B| + |w| ≤ 2 · (|A| · x_max + w_max) (B = w_i − A · x_i); the bound
// itself is off by as much again. A candidate whose bound exceeds the best
// known peak-to-valley by more than `absoluteMargin` · (|A| · x_max + w_max)
// and `relativeMargin` of it, many times these roundings and that of
// λ / peak-to-valley, therefore scores a figure strictly below the best known:
// it is not the choice, nor does it tie with it.
constexpr double relativeMargin = 1e-12;
constexpr double absoluteMargin = 1e-12;
// Below this, λ / peak-to-valley may overflow to +infinity and tie.
constexpr double smallestGuidingPeakToValley = 1e-280;

struct Choice {
  double a = 0;
  double b = 0;
};

// The parabola through edges i and j, as the scan of every pair computes it;
// false where r[i]² = r[j]².
bool parabolaThrough(const TestRecord& test, const Evaluation& evaluation, int i, int j, Choice& parabola) {
  const auto& r = test.zoneEdge;
  const auto& w = evaluation.wavefront;
  const double denominator = r[j] * r[j] - r[i] * r[i];
  if (denominator == 0) return false;
  parabola.a = checked((w[j] - w[i]) / denominator);
  parabola.b = checked(w[i] - parabola.a * (r[i] * r[i]));
  return true;
}

// For each edge i the edges j < i whose pair may pass the bound of the hull
// pieces, as bits 1 << j.
using PairMasks = std::array<std::uint32_t, maxZones + 1>;

// The pairs whose slope A lies near A0, the slope at the smallest
// peak-to-valley error, found without looking at every pair. With the pieces
// before (slope g1 < 0) and after A0 (g2 ≥ 0), the bound at A is at least
// P0 + s · |A − A0|, P0 the smaller piece at A0 and s = min(−g1, g2), and the
// margin at A at most `within` + m_x · |A| + m_w. A pair can pass only where
// |A − A0| ≤ Δ = (within + m_x · |A0| + m_w − P0) / (s − m_x); and as
// A − A0 = (z_j − z_i) / (x_j − x_i) with z = w − A0 · x and |x_j − x_i| ≤ x_max,
// only where |z_j − z_i| ≤ Δ · x_max. Sorted by z, such points are neighbours.
// The tolerances cover the rounding of z and Δ; where s is too small to bound
// anything, every pair.
PairMasks pairsNearSlope(const ZoneArray& x, const ZoneArray& w, int n, double a0, const Piece& before,
                         const Piece& after, double within, double largestWavefront) {
  PairMasks masks{};
  const double steepness = std::min(-before.slope, after.slope);
  const double largestSquare = x[static_cast<std::size_t>(n)];
  const double marginPerSlope = absoluteMargin * largestSquare;
  const double marginOffset = absoluteMargin * largestWavefront;
  if (!(steepness > 4 * marginPerSlope)) {
    for (int i = 1; i <= n; ++i) masks[static_cast<std::size_t>(i)] = (std::uint32_t{1} << i) - 1;
    return masks;
  }
  const double smallest = std::min(a0 * before.slope - before.offset, a0 * after.slope - after.offset);
  // The room with what its own rounding may have taken from it.
  const double rounding = 1e-15 * (within + std::fabs(smallest) + std::fabs(a0) * largestSquare + largestWavefront);
  const double room = std::max(within + marginPerSlope * std::fabs(a0) + marginOffset - smallest, 0.0) + rounding;
  const double reach = room / (steepness - marginPerSlope) * (1 + relativeMargin);
  ZoneArray z{};
  double largestZ = 0;
  for (int k = 0; k <= n; ++k) {
    z[k] = w[k] - a0 * x[k];
    largestZ = std::max(largestZ, std::fabs(w[k]) + std::fabs(a0) * x[k]);
  }
  const double window = reach * largestSquare * (1 + relativeMargin) + absoluteMargin * largestZ + 1e-300;
  // Every pair whose z lie within the window: the neighbours of z sorted,
  // taken without the sort. |z_i − z_j| is the difference of the larger and
  // the smaller z exactly as computed, since a difference rounds to the
  // negative of the reversed one.
  for (int i = 1; i <= n; ++i) {
    std::uint32_t mask = 0;
    for (int j = 0; j < i; ++j) mask |= std::uint32_t{std::fabs(z[i] - z[j]) <= window} << j;
    masks[static_cast<std::size_t>(i)] = mask;
  }
  return masks;
}

// The choice of the scan of every pair, from the pairs the hull bounds leave;
// nothing where they cannot be used: x = r² not in order, a candidate that
// might overflow, or a best known peak-to-valley error so small that its figure
// might overflow.
std::optional<Choice> guidedSearch(const TestRecord& test, const Evaluation& evaluation, int n) {
  const auto& r = test.zoneEdge;
  const auto& w = evaluation.wavefront;
  ZoneArray x{};
  double largestSquare = 0;
  double largestWavefront = 0;
  double smallestStep = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= n; ++k) {
    x[k] = r[k] * r[k];
    largestSquare = std::max(largestSquare, x[k]);
    largestWavefront = std::max(largestWavefront, std::fabs(w[k]));
    if (k == 0) continue;
    if (!(x[k] >= x[k - 1])) return std::nullopt;
    if (x[k] > x[k - 1]) smallestStep = std::min(smallestStep, x[k] - x[k - 1]);
  }
  // Every |A| is at most 2 · w_max / (the smallest step of x); where the
  // largest A, B and errors that allows stay far below overflow, no candidate
  // overflows, and candidates may be left out.
  const double largestSlope = 2.001 * largestWavefront / smallestStep;
  if (!(4 * (largestSlope * largestSquare + largestWavefront) < overflowFree)) return std::nullopt;

  const std::optional<HullGuide> guide = hullGuide(x, w, n);
  if (!guide) return std::nullopt;
  Choice start;
  parabolaThrough(test, evaluation, guide->first, guide->second, start);
  const ParabolaScore known = scoreParabola(test, evaluation, start.a, start.b);
  if (!(known.peakToValley >= smallestGuidingPeakToValley)) return std::nullopt;

  const double within = known.peakToValley * (1 + relativeMargin) + 1e-300;
  const auto& pieces = guide->pieces;
  const PairMasks near = pairsNearSlope(x, w, n, start.a, pieces[0], pieces[1], within, largestWavefront);
  Choice choice;
  double best = 0;
  for (int i = 1; i <= n; ++i) {
    for (std::uint32_t rest = near[static_cast<std::size_t>(i)]; rest != 0; rest &= rest - 1) {
      const int j = std::countr_zero(rest);
      // The slope `parabolaThrough` gives (the margin would allow for a few
      // units in the last place of difference); pairs of equal radii are left
      // to it to skip.
      const double a = (w[j] - w[i]) / (x[j] - x[i]);
      const double bound = std::max({a * pieces[0].slope - pieces[0].offset, a * pieces[1].slope - pieces[1].offset,
                                     a * pieces[2].slope - pieces[2].offset});
      if (bound > within + absoluteMargin * (std::fabs(a) * largestSquare + largestWavefront)) continue;
      Choice candidate;
      if (!parabolaThrough(test, evaluation, i, j, candidate)) continue;
      const double atLeast = std::max(known.figure, best);
      const std::optional<double> figure =
          figureReaching(test, evaluation, n, i, j, candidate.a, candidate.b, atLeast, testWavelength / atLeast);
      if (figure && *figure >= best) {
        best = *figure;
        choice = candidate;
      }
    }
  }
  return choice;
}

// The choice of the scan of every pair, for any wavefront. A candidate below a
// figure some pair is known to reach cannot be the choice, so its scan stops
// as soon as it falls below that figure: a bound from the neighbouring pairs
// first, then the best so far. The pairs that can reach it are scored to the
// last edge, and a candidate that might overflow at a later edge is scanned to
// its end, so that the overflow is raised wherever the full scan raises it.
Choice scanEveryPair(const TestRecord& test, const Evaluation& evaluation, int n) {
  const auto& r = test.zoneEdge;
  const auto& w = evaluation.wavefront;
  double known = 0;
  for (int i = 1; i <= n; ++i) {
    Choice neighbours;
    if (parabolaThrough(test, evaluation, i, i - 1, neighbours)) {
      known = std::max(known, scoreParabola(test, evaluation, neighbours.a, neighbours.b).figure);
    }
  }
  double largestSquare = 0;
  double largestWavefront = 0;
  for (int k = 0; k <= n; ++k) {
    largestSquare = std::max(largestSquare, r[k] * r[k]);
    largestWavefront = std::max(largestWavefront, std::fabs(w[k]));
  }

  Choice choice;
  double best = 0;
  double cutFor = 0;
  double roughCut = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= n; ++i) {
    for (int j = 0; j < i; ++j) {
      Choice candidate;
      if (!parabolaThrough(test, evaluation, i, j, candidate)) continue;
      const bool mayOverflow =
          !(std::fabs(candidate.a) * largestSquare + std::fabs(candidate.b) + largestWavefront < overflowFree);
      const double atLeast = mayOverflow ? 0 : std::max(known, best);
      if (atLeast != cutFor) {
        cutFor = atLeast;
        roughCut = atLeast > 0 ? testWavelength / atLeast : std::numeric_limits<double>::infinity();
      }
      const std::optional<double> figure =
          figureReaching(test, evaluation, n, i, j, candidate.a, candidate.b, atLeast, roughCut);
      if (figure && *figure >= best) {
        best = *figure;
        choice = candidate;
      }
    }
  }
  return choice;
}

}  // namespace

// The chosen pair is the last, in the order (i, j) with j < i, of those with
// the largest figure; both searches choose it, ties and overflows included, as
// the scan of every pair in full does.
void fitReferenceParabola(const TestRecord& test, Evaluation& evaluation) {
  const int n = zoneCountOf(test);
  std::optional<Choice> choice = guidedSearch(test, evaluation, n);
  if (!choice) choice = scanEveryPair(test, evaluation, n);
  const ParabolaScore chosen = placeReferenceParabola(test, evaluation, choice->a, choice->b);
  evaluation.wavefrontErrorMeasurable = chosen.peakToValley >= minimumMeasurablePeakToValley;
  evaluation.wavefrontFigure = evaluation.wavefrontErrorMeasurable ? chosen.figure : 0;
}

}  // namespace lumaret
