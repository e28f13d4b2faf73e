#include "evaluation/WavefrontStatistics.h"
#include "base/Messages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "evaluation/Evaluation.h"

namespace lumaret {

namespace {

// One zone in local coordinates around its middle: r = m + t for t from −h to
// h, and the wavefront w = wMiddle + slope · t. Working about the middle keeps
// the polynomial coefficients small, so nothing cancels in the sums below.
struct ZoneSpan {
  double m = 0;
  double h = 0;
  double wMiddle = 0;
  double slope = 0;
  // ∫ t^j dt over −h … h for j = 0, 2, 4 (the odd powers integrate to 0),
  // and the zone's area weight ∫ r dr: the same for every wavefront.
  double t0 = 0;
  double t2 = 0;
  double t4 = 0;
  double weight = 0;
};

// The parts of a zone's span that its edges decide.
ZoneSpan edgeSpan(double inner, double outer) {
  ZoneSpan span;
  span.m = (inner + outer) / 2;
  span.h = (outer - inner) / 2;
  const double h = span.h;
  span.t0 = 2 * h;
  span.t2 = 2 * h * h * h / 3;
  span.t4 = 2 * h * h * h * h * h / 5;
  span.weight = span.m * span.t0;
  return span;
}

// The wavefront's part: its middle and slope.
void placeWavefront(ZoneSpan& span, double inner, double outer, double wInner, double wOuter) {
  span.wMiddle = (wInner + wOuter) / 2;
  span.slope = (wOuter - wInner) / (outer - inner);
}

void checkEdges(const TestRecord& record) {
  if (record.zoneCount < 1 || record.zoneCount > maxZones) {
    throw std::domain_error(tr("zone count not between 1 and 20"));
  }
  const EdgeFault fault = edgeFault(record);
  if (fault != EdgeFault::none) throw std::domain_error(edgeFaultMessage(fault));
}

// The spans of all zones and their total weight, worked out once for the
// fits and sums below.
struct ZoneSpans {
  explicit ZoneSpans(const TestRecord& record) : count(record.zoneCount) {
    for (int zone = 1; zone <= count; ++zone) {
      span[zone] = edgeSpan(record.zoneEdge[zone - 1], record.zoneEdge[zone]);
      weight += span[zone].weight;
    }
  }
  ZoneSpans(const TestRecord& record, const Evaluation& evaluation) : ZoneSpans(record) {
    placeWavefront(record, evaluation);
  }
  void placeWavefront(const TestRecord& record, const Evaluation& evaluation) {
    for (int zone = 1; zone <= count; ++zone) {
      lumaret::placeWavefront(span[zone], record.zoneEdge[zone - 1], record.zoneEdge[zone],
                              evaluation.wavefront[zone - 1], evaluation.wavefront[zone]);
    }
  }
  int count;
  std::array<ZoneSpan, maxZones + 1> span{};  // zones 1 … count
  double weight = 0;
};

// The error e(t) = A · r² + B − w = α t² + β t + γ within one zone, with `shift`
// taken off the constant term.
struct ZoneError {
  double alpha;
  double beta;
  double gamma;
};

ZoneError zoneError(const ZoneSpan& span, double a, double b, double shift) {
  return {a, 2 * a * span.m - span.slope, a * span.m * span.m + b - span.wMiddle - shift};
}

// ∫ e r dr over the zone.
double firstMoment(const ZoneSpan& span, const ZoneError& e) {
  return span.m * (e.alpha * span.t2 + e.gamma * span.t0) + e.beta * span.t2;
}

// ∫ e² r dr over the zone: e² = α²t⁴ + 2αβt³ + (β² + 2αγ)t² + 2βγt + γ², times
// m + t, of which only the even powers of t remain.
double secondMoment(const ZoneSpan& span, const ZoneError& e) {
  const double even = e.alpha * e.alpha * span.t4 +
                      (e.beta * e.beta + 2 * e.alpha * e.gamma) * span.t2 +
                      e.gamma * e.gamma * span.t0;
  const double odd = 2 * e.alpha * e.beta * span.t4 + 2 * e.beta * e.gamma * span.t2;
  return span.m * even + odd;
}

}  // namespace

namespace {

double rmsAgainst(const ZoneSpans& zones, double a, double b) {
  double first = 0;
  for (int zone = 1; zone <= zones.count; ++zone) {
    const ZoneSpan& span = zones.span[zone];
    first += firstMoment(span, zoneError(span, a, b, 0));
  }
  // The mean is taken off before squaring, so a large offset of the error does
  // not swallow its spread.
  const double mean = first / zones.weight;
  double second = 0;
  for (int zone = 1; zone <= zones.count; ++zone) {
    const ZoneSpan& span = zones.span[zone];
    second += secondMoment(span, zoneError(span, a, b, mean));
  }
  return std::sqrt(std::max(0.0, second / zones.weight));
}

Parabola leastSquares(const TestRecord& record, const ZoneSpans& zones) {
  // In ρ = r² the weight r dr is dρ / 2, even over ρ: the fit is a straight
  // line in ρ. With ρ̄ the middle of ρ over the annulus and the wavefront taken
  // about its mean w̄, A = ∫(ρ − ρ̄)(w − w̄) r dr / ∫(ρ − ρ̄)² r dr and
  // B = w̄ − A ρ̄.
  const double inner = record.zoneEdge[0];
  const double outer = record.zoneEdge[record.zoneCount];
  const double rhoLength = outer * outer - inner * inner;
  const double rhoMean = (outer * outer + inner * inner) / 2;
  const double rhoSpread = rhoLength * rhoLength * rhoLength / 24;

  double wSum = 0;
  for (int zone = 1; zone <= zones.count; ++zone) {
    const ZoneSpan& span = zones.span[zone];
    wSum += span.wMiddle * span.weight + span.slope * span.t2;
  }
  const double wMean = wSum / zones.weight;

  // Per zone, (ρ − ρ̄) = t² + 2mt + q with q = m² − ρ̄ and w − w̄ = g + s t;
  // their product times m + t keeps s t⁴, (3mg + 2m²s + qs) t² and mqg.
  double covariance = 0;
  for (int zone = 1; zone <= zones.count; ++zone) {
    const ZoneSpan& span = zones.span[zone];
    const double q = span.m * span.m - rhoMean;
    const double g = span.wMiddle - wMean;
    const double s = span.slope;
    covariance += s * span.t4 + (3 * span.m * g + 2 * span.m * span.m * s + q * s) * span.t2 +
                  span.m * q * g * span.t0;
  }
  Parabola fit;
  fit.a = covariance / rhoSpread;
  fit.b = wMean - fit.a * rhoMean;
  return fit;
}

}  // namespace

double rmsAgainstParabola(const TestRecord& record, const Evaluation& evaluation, double a, double b) {
  checkEdges(record);
  return rmsAgainst(ZoneSpans(record, evaluation), a, b);
}

Parabola leastSquaresParabola(const TestRecord& record, const Evaluation& evaluation) {
  checkEdges(record);
  return leastSquares(record, ZoneSpans(record, evaluation));
}

double strehlRatio(double rms) {
  const double phase = 2 * std::numbers::pi * rms / testWavelength;
  return std::exp(-phase * phase);
}

EdgeFault edgeFault(const TestRecord& record) {
  if (!(record.zoneEdge[0] >= 0)) return EdgeFault::innerEdgeNegative;
  const int zones = std::clamp(record.zoneCount, 0, maxZones);
  for (int zone = 1; zone <= zones; ++zone) {
    if (!(record.zoneEdge[zone] > record.zoneEdge[zone - 1])) return EdgeFault::notAscending;
  }
  return EdgeFault::none;
}

std::string edgeFaultMessage(EdgeFault fault) {
  switch (fault) {
    case EdgeFault::none: return {};
    case EdgeFault::innerEdgeNegative: return tr("inner zone edge negative");
    case EdgeFault::notAscending: return tr("zone edges not ascending");
  }
  return {};
}

namespace {

// No number for any figure: where the zone edges do not allow them.
WavefrontStatistics noStatistics() {
  const double none = std::numeric_limits<double>::quiet_NaN();
  return {none, none, none, none, none};
}

}  // namespace

WavefrontStatistics wavefrontStatisticsWherePossible(const TestRecord& record, const Evaluation& evaluation) {
  if (edgeFault(record) == EdgeFault::none) return wavefrontStatistics(record, evaluation);
  return noStatistics();
}

namespace {

WavefrontStatistics statisticsOf(const TestRecord& record, const Evaluation& evaluation, const ZoneSpans& zones) {
  WavefrontStatistics statistics;
  const Parabola fit = leastSquares(record, zones);
  statistics.leastSquaresA = fit.a;
  statistics.leastSquaresB = fit.b;
  if (record.zoneCount == 1 || !evaluation.wavefrontErrorMeasurable) return statistics;
  statistics.rmsReport = rmsAgainst(zones, evaluation.parabolaA, evaluation.parabolaB);
  statistics.rmsLeastSquares = rmsAgainst(zones, fit.a, fit.b);
  statistics.strehl = strehlRatio(statistics.rmsLeastSquares);
  return statistics;
}

}  // namespace

WavefrontStatistics wavefrontStatistics(const TestRecord& record, const Evaluation& evaluation) {
  checkEdges(record);
  return statisticsOf(record, evaluation, ZoneSpans(record, evaluation));
}

struct EdgeStatistics::Spans : ZoneSpans {
  using ZoneSpans::ZoneSpans;
};

EdgeStatistics::EdgeStatistics(const TestRecord& test) {
  if (edgeFault(test) != EdgeFault::none) return;
  checkEdges(test);
  spans_ = std::make_unique<Spans>(test);
}

EdgeStatistics::~EdgeStatistics() = default;

WavefrontStatistics EdgeStatistics::of(const TestRecord& test, const Evaluation& evaluation) {
  if (!spans_) return noStatistics();
  spans_->placeWavefront(test, evaluation);
  return statisticsOf(test, evaluation, *spans_);
}

}  // namespace lumaret
