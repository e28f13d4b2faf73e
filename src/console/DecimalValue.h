#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumaret {

// A decimal number taken apart by a reader: the digits before and after the
// point, the power of ten written after them, and the sign. The views point
// into the reader's text; nothing is copied.
struct DecimalDigits {
  std::string_view integer;   // digits before the point, possibly none
  std::string_view fraction;  // digits after it, possibly none
  long exponent = 0;          // the written power of ten; callers saturate it far beyond any double
  bool negative = false;
};

// One decimal number at the start of a text, found in one pass: an optional
// sign, digits with at most one point (".5" and "5." are numbers), and an
// optional exponent: E, e, D or d, an optional sign and digits (a marker
// without digits is not part of the number; the exponent saturates at
// ±100000, far beyond any double). The digits from the first that is not 0
// are gathered into a whole number on the way while there are at most 19.
struct DecimalScan {
  std::size_t length = 0;  // characters of the number; 0 when there is none (no digit)
  DecimalDigits digits;
  std::uint64_t significand = 0;   // the significant digits, when at most 19 of them
  std::size_t significantDigits = 0;  // from the first that is not 0 to the last, trailing zeros included
};
DecimalScan scanDecimal(std::string_view text);

// The double nearest to the scanned number (ties to even), as a correctly
// rounding strtod gives it: infinite beyond the largest double, zero below
// half the smallest one, the sign kept in both (digits of zeros only give a
// zero of the number's sign). Allocates nothing for numbers of up to a few
// hundred significant digits. `number.length` is not 0.
double nearestDouble(const DecimalScan& number);

}  // namespace lumaret
