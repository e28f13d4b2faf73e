#pragma once

#include <cmath>

#include "base/ControlFlow.h"
#include "record/TestRecord.h"

namespace lumaret {

// The checks of the evaluation's arithmetic, raised where they happen.

// A result that is not finite is an overflow: raised before it is stored.
inline double checked(double value) {
  if (!std::isfinite(value)) throw ConsoleError(ErrorNumber::overflow);
  return value;
}

inline void requireNonZero(double divisor) {
  if (divisor == 0) throw ConsoleError(ErrorNumber::divisionByZero);
}

// The zone count as an index bound: the arrays hold zones 1 … maxZones.
inline int zoneCountOf(const TestRecord& record) {
  if (record.zoneCount < 1 || record.zoneCount > maxZones) throw ConsoleError(ErrorNumber::subscriptOutOfRange);
  return record.zoneCount;
}

}  // namespace lumaret
