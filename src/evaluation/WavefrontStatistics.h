#pragma once

#include <memory>
#include <string>

#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret {

// The RMS wavefront error and the Strehl ratio of an evaluated test, on the
// program's own model of the wavefront: within each zone it is linear between
// its values at the zone edges (the constant slope that the summation of slope
// × zone width gives), so its error against a parabola A · r² + B is quadratic
// there and every integral is taken exactly. Areas are weighted by r dr over the
// annulus zoneEdge[0] … zoneEdge[n].
struct WavefrontStatistics {
  double rmsReport = 0;        // mm: about its mean, against the report's parabola
  double rmsLeastSquares = 0;  // mm: against the least-squares parabola
  double leastSquaresA = 0;    // 1/mm
  double leastSquaresB = 0;    // mm
  double strehl = 1;           // exp(−(2π · rmsLeastSquares / λ)²)
};

// Of a test and its evaluation. With one zone, or when the evaluation
// found no measurable error (wavefrontErrorMeasurable false), both RMS values
// are 0 and the Strehl ratio is 1: the wavefront then lies on its reference
// parabola at every edge, and what the straight pieces between the edges leave
// is the model's own, not the mirror's. Throws std::domain_error when the zone
// edges do not rise strictly from a radius of 0 or more.
WavefrontStatistics wavefrontStatistics(const TestRecord& test, const Evaluation& evaluation);

// What keeps the zone edges of a test from bounding the annuli the statistics
// integrate over. The load takes such a test as it comes (its zones and its
// wavefront are evaluated edge by edge), so the figures that need the annuli
// are missing for it, not the test.
enum class EdgeFault { none, innerEdgeNegative, notAscending };
EdgeFault edgeFault(const TestRecord& test);
// The fault as a message in the locale's language; empty for none.
std::string edgeFaultMessage(EdgeFault fault);

// wavefrontStatistics, or for a test with an edge fault every figure NaN (no
// number), which every output shows as missing.
WavefrontStatistics wavefrontStatisticsWherePossible(const TestRecord& test, const Evaluation& evaluation);

// wavefrontStatisticsWherePossible of many evaluations of one test whose
// wavefronts differ and whose zone edges do not (the spread's draws): the
// check of the edges and what they alone decide are worked out once. The same
// figures to the bit. Throws std::domain_error as wavefrontStatistics for a
// zone count outside 1 … 20.
class EdgeStatistics {
 public:
  explicit EdgeStatistics(const TestRecord& test);
  ~EdgeStatistics();
  EdgeStatistics(const EdgeStatistics&) = delete;
  EdgeStatistics& operator=(const EdgeStatistics&) = delete;
  // Of `test` (the one given to the constructor, or one with its zone edges)
  // and an evaluation of it.
  WavefrontStatistics of(const TestRecord& test, const Evaluation& evaluation);

 private:
  struct Spans;
  std::unique_ptr<Spans> spans_;  // none for an edge fault
};

// The area-weighted RMS about its mean of A · r² + B − w(r) (mm), exactly.
// Expects edges that rise strictly from a radius of 0 or more.
double rmsAgainstParabola(const TestRecord& test, const Evaluation& evaluation, double a, double b);

// The A and B that make the area-weighted mean square of A · r² + B − w(r)
// smallest.
struct Parabola {
  double a = 0;
  double b = 0;
};
Parabola leastSquaresParabola(const TestRecord& test, const Evaluation& evaluation);

// The Strehl ratio of an RMS wavefront error in mm: exp(−(2π · rms / λ)²) with
// the test wavelength of 560 nm.
double strehlRatio(double rms);

}  // namespace lumaret
