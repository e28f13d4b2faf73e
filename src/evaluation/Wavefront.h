#pragma once

#include "evaluation/Evaluation.h"
#include "record/TestRecord.h"

namespace lumaret {

// The wavefront, the reference parabola and the wavefront figure: the second
// half of evaluate (Evaluation.h).

// Sums the wavefront at the outer edge of zone k from its slope angle:
// w[k] = w[k−1] + (r[k] − r[k−1]) · u[k]. w[0] stays 0.
void integrateWavefront(const TestRecord& test, Evaluation& evaluation, int zone);

// The peak-to-valley error of one candidate parabola against the wavefront.
struct ParabolaScore {
  double peakToValley = 0;  // mm
  // testWavelength / peakToValley; +infinity when the error is exactly zero.
  double figure = 0;
};

// The errors of the candidate A · r² + B against the wavefront at the edges
// 0 … n, scored; nothing is stored.
ParabolaScore scoreParabola(const TestRecord& test, const Evaluation& evaluation, double a, double b);

// Places A · r² + B as the reference: fills referenceParabola and
// wavefrontError (reference minus wavefront) at the edges 0 … n, sets
// parabolaA and parabolaB, and returns its score.
ParabolaScore placeReferenceParabola(const TestRecord& test, Evaluation& evaluation, double a, double b);

// Chooses, among the parabolas through two wavefront points, the one with the
// smallest peak-to-valley error (the later pair wins a tie), places it as the
// reference and sets wavefrontFigure and wavefrontErrorMeasurable. Raises 6
// where the arithmetic overflows, with `evaluation` then partly written.
void fitReferenceParabola(const TestRecord& test, Evaluation& evaluation);

}  // namespace lumaret
