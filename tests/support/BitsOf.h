#pragma once

#include <cstdint>
#include <cstring>

namespace lumaret::testing {

// The bits of a double, for comparing numbers to the bit (−0 and +0, and
// NaNs, differ; a printed failure shows both patterns).
inline std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace lumaret::testing
