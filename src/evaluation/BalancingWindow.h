#pragma once

#include <cstdint>

#include "record/TestRecord.h"

namespace lumaret {

// The fast path of the c1 balancing behind balanceC1 (ZoneReduction.h). It
// takes the same steps as the loop written out in LiteralBalancing.h and lands
// on the same c1 bit for bit, but looks at each step only at the few zones
// that can hold the largest or the smallest transverse aberration while c1
// stays within a window, and stores nothing in the record.

struct BalancingOutcome {
  double c1 = 0;
  std::int64_t steps = 0;  // changes of c1 until the balancing stopped
};

// Balances from the c1 the record holds. Raises 6 when c1 stops being
// finite, stops changing, or would need more than `stepLimit` steps; 9 or 11
// for a zone count or a geometry the zone pass cannot take.
BalancingOutcome balanceByZoneWindows(const TestRecord& record, std::int64_t stepLimit);

}  // namespace lumaret
