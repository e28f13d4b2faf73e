#pragma once

#include <cstdint>

#include "record/TestRecord.h"

namespace lumaret {

// The c1 balancing exactly as the algorithm is written: Ro, then rounds of the
// zone pass over the record, the running maximum and minimum of TA · 1000 from
// 1e-32 and 1e32, and the step S / 200 while |S| ≥ 0.01 (single precision). It is the reference the fast path of balanceC1
// (BalancingWindow.h) is held to bit for bit; the program itself does not use
// it, since it stores a whole zone pass for every step.
//
// The one addition to the written loop: a step that no longer changes c1
// raises 6, as balanceC1 does, where the loop would never end. There is no
// cap on the number of steps.

struct LiteralBalancing {
  double c1 = 0;           // the balanced c1
  std::int64_t steps = 0;  // changes of c1 until the balancing stopped
  double firstSum = 0;     // S of the first round
};

// Balances a copy of `record` from the c1 it holds. Raises the errors of the
// zone pass (6, 9, 11) and 6 for a step that leaves c1 unchanged.
LiteralBalancing balanceC1Literally(TestRecord record);

}  // namespace lumaret
