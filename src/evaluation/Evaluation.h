#pragma once

#include <cstdint>

#include "base/ControlFlow.h"
#include "base/Units.h"
#include "record/TestRecord.h"

namespace lumaret {

// The reduction of a Foucault test: the test's inputs (TestRecord) in, its
// evaluation out as a value. Pure functions: no console, no hidden state. They
// expect valid data (dataValid set, 1 ≤ zoneCount ≤ 20); the callers run the
// no-data guard first. Arithmetic that fails throws ConsoleError 6 (overflow)
// or 11 (division by zero); a zone count outside 1 … 20 throws ConsoleError 9
// (subscript out of range). A function that throws returns nothing, so no
// result is ever left non-finite.

// A peak-to-valley wavefront error below this (mm, that is 0.001 nm) is not
// measurable: it is what one zone, or a wavefront that is itself a parabola,
// leaves after rounding. The evaluation then clears wavefrontErrorMeasurable
// and sets wavefrontFigure to 0 instead of dividing by (almost) zero.
inline constexpr double minimumMeasurablePeakToValley = 1e-9;

// How the evaluation came to its c1.
enum class BalancingEnd {
  kept,       // the test's c1 was kept, no balancing ran
  converged,  // balanced: the largest and smallest transverse aberration lie symmetric about zero
  stalled,    // a step no longer changed c1: the balancing cannot converge
  diverged,   // the steps led c1 to where it, or a transverse aberration, is no longer finite
  stepLimit,  // the balancing gave up after maximumBalancingSteps steps
};

// The evaluation of a test. Lengths in mm, `airyRadius` in µm, angles in
// radians. Arrays over zone edges use 0 … n, arrays over zones 1 … n.
struct Evaluation {
  double airyRadius = 0;  // Ro, µm
  double c1 = 0;          // the c1 the zone results are for
  BalancingEnd balancing = BalancingEnd::kept;
  std::int64_t balancingSteps = 0;  // changes of c1 the balancing made

  // Zones (1 … n).
  ZoneArray idealReading{};
  ZoneArray readingDeviation{};
  ZoneArray longitudinalAberration{};
  ZoneArray readingMinusC1{};
  ZoneArray deviationTransverse{};
  ZoneArray diffractionTolerance{};
  ZoneArray transverseAberration{};
  ZoneArray transverseAberrationPerRo{};
  ZoneArray slopeAngle{};
  ZoneArray toleranceUpper{};
  ZoneArray toleranceLower{};
  // Zone edges (0 … n).
  ZoneArray referenceParabola{};
  ZoneArray wavefront{};
  ZoneArray wavefrontError{};

  // The reference parabola A · r² + B and the figure.
  double parabolaA = 0;        // 1/mm
  double parabolaB = 0;        // mm
  double wavefrontFigure = 0;  // F: the peak-to-valley error is 1 / F wavelengths
  // False when the peak-to-valley error is too small to measure (one zone, a
  // wavefront that is itself a parabola): then wavefrontFigure is 0 and the
  // displays say so instead of showing 1 / F.
  bool wavefrontErrorMeasurable = true;

  // False when the balancing did not converge: then only airyRadius, c1 (where
  // the balancing stopped), balancing and balancingSteps hold results.
  bool converged() const { return balancing == BalancingEnd::kept || balancing == BalancingEnd::converged; }
};

// The full evaluation: Ro; c1 balanced from, or kept at, the test's c1 choice;
// the full zone pass with tolerance band, slope angle and wavefront; the
// reference parabola and the wavefront figure. A balancing that does not
// converge is no error: the evaluation returned says so (converged() false)
// and holds nothing past c1.
[[nodiscard]] Evaluation evaluate(const TestRecord& test);

// The first half of evaluate: Ro, c1 and the full zone pass, the reference
// parabola and the figure left at their defaults.
[[nodiscard]] Evaluation evaluateZones(const TestRecord& test);

// The second half: `zones` (an evaluateZones result) with the reference
// parabola, wavefrontError and the figure fitted to its wavefront.
[[nodiscard]] Evaluation withReferenceParabola(const TestRecord& test, Evaluation zones);

// The short zone pass with the test's c1 value, whatever its mode: `previous`
// with Ro, c1, ideal reading, deviations, longitudinal aberration, diffraction
// tolerance, transverse aberration and the aberration per Ro replaced. The tolerance band, the slope angles and
// the wavefront results stay as `previous` has them.
[[nodiscard]] Evaluation recomputeZones(const TestRecord& test, Evaluation previous);

// A balancing that did not converge, where a caller treats it as a failed
// evaluation: ConsoleError 6 with the message "c1-Abgleich konvergiert nicht"
// in the screen language, which the info screen shows in place of "Überlauf".
class BalancingNotConverged : public ConsoleError {
 public:
  BalancingNotConverged();
};

// Raises BalancingNotConverged for an evaluation whose balancing did not
// converge, otherwise nothing.
void requireConverged(const Evaluation& evaluation);

}  // namespace lumaret
