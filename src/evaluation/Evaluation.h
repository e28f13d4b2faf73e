#pragma once

#include "testdata/TestRecord.h"

namespace lumaret {

// The reduction of a Foucault test. Pure functions on the record: no console,
// no hidden state. They expect valid data (dataValid set, 1 ≤ zoneCount ≤ 20);
// the callers run the no-data guard first. Arithmetic that fails throws
// ConsoleError 6 (overflow) or 11 (division by zero).

// The full evaluation: Ro; balancing of c1 when c1Balanced is false; the full
// zone pass with tolerance band, slope angle and wavefront; c1Balanced set; the
// reference parabola and the wavefront figure.
void evaluate(TestRecord& record);

// The short zone pass with the c1 in force: Ro, ideal reading, deviations,
// longitudinal and transverse aberration. Leaves c1, c1Balanced, the tolerance
// band, the slope angles and the wavefront results alone.
void recomputeZones(TestRecord& record);

}  // namespace lumaret
