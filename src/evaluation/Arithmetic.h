#pragma once

#include <cmath>

#include "console/ControlFlow.h"
#include "testdata/TestRecord.h"

namespace lumaret {

// The checks of the evaluation's arithmetic, raised where they happen.
inline constexpr int overflowError = 6;
inline constexpr int divisionByZeroError = 11;
inline constexpr int subscriptError = 9;

// A result that is not finite is an overflow: raised before it is stored.
inline double checked(double value) {
  if (!std::isfinite(value)) throw ConsoleError(overflowError);
  return value;
}

inline void requireNonZero(double divisor) {
  if (divisor == 0) throw ConsoleError(divisionByZeroError);
}

// The zone count as an index bound: the arrays hold zones 1 … maxZones.
inline int zoneCountOf(const TestRecord& record) {
  if (record.zoneCount < 1 || record.zoneCount > maxZones) throw ConsoleError(subscriptError);
  return record.zoneCount;
}

}  // namespace lumaret
