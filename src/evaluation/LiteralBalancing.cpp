#include "evaluation/LiteralBalancing.h"

#include <cmath>

#include "base/ControlFlow.h"
#include "evaluation/ZoneReduction.h"

namespace lumaret {

// The numbers are written out as the algorithm gives them, not taken from
// ZoneReduction.h, so that a constant changed there shows as a difference.
LiteralBalancing balanceC1Literally(TestRecord record) {
  LiteralBalancing result;
  computeAiryRadius(record);
  for (;;) {
    reduceZones(record, ZonePass::balancing);
    double hi = 1e-32;
    double lo = 1e32;
    for (int k = 1; k <= record.zoneCount; ++k) {
      const double v = record.transverseAberration[k] * 1000;
      if (v > hi) hi = v;
      if (v < lo) lo = v;
    }
    const double sum = hi + lo;
    if (result.steps == 0) result.firstSum = sum;
    if (!(std::fabs(sum) >= double(0.01f))) break;
    const double next = record.c1 + sum / 200;
    if (next == record.c1) throw ConsoleError(ErrorNumber::overflow);
    record.c1 = next;
    ++result.steps;
  }
  result.c1 = record.c1;
  return result;
}

}  // namespace lumaret
