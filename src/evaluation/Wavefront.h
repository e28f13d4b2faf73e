#pragma once

#include "record/TestRecord.h"

namespace lumaret {

// The wavefront, the reference parabola and the wavefront figure: the second
// half of evaluate (Evaluation.h).

// Sums the wavefront at the outer edge of zone k from its slope angle:
// w[k] = w[k−1] + (r[k] − r[k−1]) · u[k]. w[0] stays 0.
void integrateWavefront(TestRecord& record, int zone);

// What scoreParabola yields for one candidate parabola.
struct ParabolaScore {
  double peakToValley = 0;  // mm
  // testWavelength / peakToValley; +infinity when the error is exactly zero.
  double figure = 0;
};

// Fills referenceParabola (A · r² + B) and wavefrontError (reference minus
// wavefront) at the edges 0 … n and scores the candidate.
ParabolaScore scoreParabola(TestRecord& record, double a, double b);

// Chooses, among the parabolas through two wavefront points, the one with the
// smallest peak-to-valley error (the later pair wins a tie) and stores it:
// parabolaA, parabolaB, referenceParabola, wavefrontError, wavefrontFigure and
// wavefrontErrorMeasurable.
void fitReferenceParabola(TestRecord& record);

}  // namespace lumaret
