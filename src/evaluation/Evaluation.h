#pragma once

#include "record/TestRecord.h"
#include "base/Units.h"

namespace lumaret {

// The reduction of a Foucault test. Pure functions on the record: no console,
// no hidden state. They expect valid data (dataValid set, 1 ≤ zoneCount ≤ 20);
// the callers run the no-data guard first. Arithmetic that fails throws
// ConsoleError 6 (overflow) or 11 (division by zero); a zone count outside
// 1 … 20 throws ConsoleError 9 (subscript out of range). A failing pass leaves
// the record as it was before that pass, so no result is ever left non-finite.

// A peak-to-valley wavefront error below this (mm, that is 0.001 nm) is not
// measurable: it is what one zone, or a wavefront that is itself a parabola,
// leaves after rounding. The evaluation then clears wavefrontErrorMeasurable
// and sets wavefrontFigure to 0 instead of dividing by (almost) zero.
inline constexpr double minimumMeasurablePeakToValley = 1e-9;

// The full evaluation: Ro; balancing of c1 when c1Balanced is false; the full
// zone pass with tolerance band, slope angle and wavefront; c1Balanced set; the
// reference parabola and the wavefront figure.
void evaluate(TestRecord& record);

// The short zone pass with the c1 in force: Ro, ideal reading, deviations,
// longitudinal and transverse aberration. Leaves c1, c1Balanced, the tolerance
// band, the slope angles and the wavefront results alone.
void recomputeZones(TestRecord& record);

}  // namespace lumaret
