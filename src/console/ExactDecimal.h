#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// Exact decimal conversions of doubles in plain C++, the same on every build
// (the C++ libraries differ in what floating-point to_chars and from_chars they
// offer, and printf's digits follow the locale).

// The decimal expansion of |value|, which for a double is always finite: the
// significant digits without leading or trailing zeros and the power of ten of
// the first one (123.5 gives "1235" and 2). Zero gives "" and 0.
struct DecimalExpansion {
  std::string digits;
  int exponent = 0;
};
DecimalExpansion exactExpansion(double value);

// The shortest text that reads back as `value`, in the form of std::to_chars
// without a format: the fixed or the exponent form ("1e+16", "1.5e-07"),
// whichever is shorter, the fixed one on a tie; "0" for zero of either sign.
// Infinities and NaN give "inf", "-inf" and "nan".
std::string shortestText(double value);

// `text` read as a decimal number ("123", "-1.5", "2e-5", no blanks), correctly
// rounded; false when it is no such number. Whatever the locale.
bool readDecimal(std::string_view text, double& value);

}  // namespace lumaret
