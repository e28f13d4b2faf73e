#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/ExactDecimal.h"
#include "console/NumberFormat.h"

// The decimal reader of line entry and the data files as it was before it
// stopped allocating, kept word for word: the number's parts copied into
// strings, numbers of up to 15 digits as one exact quotient, the others put
// together as a text for readDecimal, which reads them with strtod. The
// allocation-free parseDecimal is held to it bit for bit.
namespace lumaret::testing::string_reader {

// The long numbers went to readDecimal (console/ExactDecimal.h), as they
// still do there.
using lumaret::readDecimal;

// The syntax of one decimal number starting at `start` (no blanks skipped).
struct NumberScan {
  std::size_t end = 0;  // one past the last character of the number
  bool found = false;   // at least one mantissa digit
  bool negative = false;
  std::string integer;
  std::string fraction;
  long exponent = 0;
};

inline NumberScan scanNumber(std::string_view text, std::size_t start) {
  NumberScan scan;
  std::size_t pos = start;
  auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    scan.negative = text[pos] == '-';
    ++pos;
  }
  while (isDigit(pos)) scan.integer += text[pos++];
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (isDigit(pos)) scan.fraction += text[pos++];
  }
  if (scan.integer.empty() && scan.fraction.empty()) return scan;
  scan.found = true;
  scan.end = pos;

  // An exponent marker counts only when digits follow it.
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    std::size_t at = pos + 1;
    bool negativeExponent = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      negativeExponent = text[at] == '-';
      ++at;
    }
    if (isDigit(at)) {
      constexpr long exponentLimit = 100000;  // far beyond any double; saturates
      long exponent = 0;
      while (isDigit(at)) {
        exponent = std::min(exponent * 10 + (text[at] - '0'), exponentLimit);
        ++at;
      }
      scan.exponent = negativeExponent ? -exponent : exponent;
      scan.end = at;
    }
  }
  return scan;
}

inline std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

// The value of a number of at most 15 significant digits with a power of ten
// of at most 22 either way, as one multiplication or division of two exact
// doubles: correctly rounded, so the same as the general path below gives,
// without its text. A data file's numbers are almost all of this kind.
inline std::optional<double> exactQuotient(const std::string& digits, long exponent) {
  constexpr std::size_t maxDigits = 15;  // below 2^53: the digits are an exact double
  constexpr long maxPower = 22;          // 10^22 is the largest exact power of ten
  std::size_t first = digits.find_first_not_of('0');
  std::size_t last = digits.find_last_not_of('0');
  // Trailing zeros move into the exponent.
  exponent += static_cast<long>(digits.size() - 1 - last);
  if (last - first + 1 > maxDigits || exponent > maxPower || exponent < -maxPower) return std::nullopt;
  std::uint64_t mantissa = 0;
  for (std::size_t i = first; i <= last; ++i) mantissa = mantissa * 10 + static_cast<unsigned>(digits[i] - '0');
  static constexpr std::array<double, maxPower + 1> powers{
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double m = static_cast<double>(mantissa);
  return exponent >= 0 ? m * powers[static_cast<std::size_t>(exponent)]
                       : m / powers[static_cast<std::size_t>(-exponent)];
}

inline NumberParse convert(const NumberScan& scan, double& value) {
  const std::string digits = scan.integer + scan.fraction;
  if (digits.find_first_not_of('0') == std::string::npos) {
    value = 0;
    return NumberParse::ok;
  }
  if (const std::optional<double> quotient =
          exactQuotient(digits, scan.exponent - static_cast<long>(scan.fraction.size()))) {
    value = scan.negative ? -*quotient : *quotient;
    return NumberParse::ok;
  }
  const std::string text = std::string(scan.negative ? "-" : "") +
                           (scan.integer.empty() ? "0" : scan.integer) + "." +
                           (scan.fraction.empty() ? "0" : scan.fraction) + "e" +
                           std::to_string(scan.exponent);
  double parsed = 0;
  // Correctly rounded: beyond the largest double it is infinite, below the
  // smallest it is 0.
  if (!readDecimal(text, parsed)) return NumberParse::invalid;
  if (std::isinf(parsed)) return NumberParse::overflow;
  value = parsed;
  return NumberParse::ok;
}

}  // namespace lumaret::testing::string_reader

namespace lumaret::testing {

inline NumberParse stringParseDecimal(std::string_view text, double& value) {
  using namespace string_reader;
  const std::size_t start = skipBlanks(text, 0);
  if (start == text.size()) {
    value = 0;
    return NumberParse::ok;
  }
  const NumberScan scan = scanNumber(text, start);
  if (!scan.found || skipBlanks(text, scan.end) != text.size()) return NumberParse::invalid;
  return convert(scan, value);
}

}  // namespace lumaret::testing
