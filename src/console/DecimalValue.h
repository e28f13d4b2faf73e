#pragma once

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

// The double nearest to the number (ties to even), as a correctly rounding
// strtod gives it: infinite beyond the largest double, zero below half the
// smallest one, the sign kept in both (digits of zeros only give a zero of the
// number's sign). Allocates nothing for numbers of up to a few hundred
// significant digits. `number` holds at least one digit, all of them 0 to 9.
double nearestDouble(const DecimalDigits& number);

}  // namespace lumaret
