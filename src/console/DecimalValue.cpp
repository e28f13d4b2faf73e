#include "console/DecimalValue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace lumaret {

namespace {

// The significant digits of a number, wherever the point falls among them:
// digit i counts from the first digit before the point.
class Significand {
 public:
  explicit Significand(const DecimalDigits& number) : number_(number) {}

  std::size_t size() const { return number_.integer.size() + number_.fraction.size(); }
  char operator[](std::size_t i) const {
    return i < number_.integer.size() ? number_.integer[i] : number_.fraction[i - number_.integer.size()];
  }

 private:
  const DecimalDigits& number_;
};

// Up to 19 digits fit into a 64-bit integer (10^19 - 1 < 2^64).
constexpr std::size_t wholeDigits = 19;

// A significand up to 2^53 is an exact double, and so is every power of ten
// up to 10^22: one multiplication or division of the two rounds correctly.
constexpr std::uint64_t exactDoubleLimit = std::uint64_t{1} << 53;
constexpr int exactDoublePowers = 22;
constexpr std::array<double, exactDoublePowers + 1> doublePowers{
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Where long double holds 64 bits or more (x87 extended, binary128), every
// 64-bit significand and every power of ten up to 10^27 (5^27 < 2^63) is
// exact in it, so one operation gives the value rounded once to long double.
// Rounding that again to double gives the correctly rounded double unless the
// long double lands exactly halfway between two doubles, where the first
// rounding may have decided the tie; that case goes the general way.
constexpr bool wideLongDouble = std::numeric_limits<long double>::digits >= 64;
constexpr int exactLongDoublePowers = 27;
constexpr std::array<long double, exactLongDoublePowers + 1> longDoublePowers{
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

bool isHalfway(long double once, double twice) {
  if (once == twice) return false;
  const double neighbour =
      std::nextafter(twice, once > twice ? std::numeric_limits<double>::infinity()
                                         : -std::numeric_limits<double>::infinity());
  // Two neighbouring doubles and their mean are exact in a long double this wide.
  return once == (static_cast<long double>(twice) + static_cast<long double>(neighbour)) / 2;
}

// The value of significand × 10^power by exact arithmetic, or false when
// this number needs the general way.
bool quickValue(std::uint64_t significand, long long power, double& value) {
  if (significand <= exactDoubleLimit && power >= -exactDoublePowers && power <= exactDoublePowers) {
    const double m = static_cast<double>(significand);
    value = power >= 0 ? m * doublePowers[static_cast<std::size_t>(power)]
                       : m / doublePowers[static_cast<std::size_t>(-power)];
    return true;
  }
  if constexpr (wideLongDouble) {
    if (power >= -exactLongDoublePowers && power <= exactLongDoublePowers) {
      const auto m = static_cast<long double>(significand);
      const long double once = power >= 0 ? m * longDoublePowers[static_cast<std::size_t>(power)]
                                          : m / longDoublePowers[static_cast<std::size_t>(-power)];
      const auto twice = static_cast<double>(once);
      if (isHalfway(once, twice)) return false;
      value = twice;
      return true;
    }
  }
  return false;
}

// Significant digits the general way takes on the stack; a longer number
// (never written by a program, only typed or made up) is copied into a string.
constexpr std::size_t stackDigits = 800;

// "DIGITSeP" read by the C++ library's correctly rounding reader where it has
// one for doubles, else by strtod (the text has no point, so no locale
// changes how it is read). `text` ends in a NUL.
double readScientific(const char* text, const char* end) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  double value = 0;
  const std::from_chars_result read = std::from_chars(text, end, value);
  if (read.ec == std::errc() && read.ptr == end) return value;
  // Beyond either end of the doubles from_chars leaves the value unset.
#else
  (void)end;
#endif
  return std::strtod(text, nullptr);
}

double generalValue(const Significand& digits, std::size_t first, std::size_t last, long long power) {
  const std::size_t count = last - first + 1;
  std::array<char, 32> exponent{};
  const std::to_chars_result written = std::to_chars(exponent.data(), exponent.data() + exponent.size(), power);
  const auto exponentLength = static_cast<std::size_t>(written.ptr - exponent.data());
  if (count <= stackDigits) {
    std::array<char, stackDigits + 34> text;
    std::size_t at = 0;
    for (std::size_t i = first; i <= last; ++i) text[at++] = digits[i];
    text[at++] = 'e';
    for (std::size_t i = 0; i < exponentLength; ++i) text[at++] = exponent[i];
    text[at] = '\0';
    return readScientific(text.data(), text.data() + at);
  }
  std::string text;
  text.reserve(count + exponentLength + 1);
  for (std::size_t i = first; i <= last; ++i) text += digits[i];
  text += 'e';
  text.append(exponent.data(), exponentLength);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

namespace {

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The digits first … last of the number without the zeros at either end:
// the value is their whole number times 10^power.
double generalValueOf(const DecimalDigits& number) {
  const Significand digits(number);
  std::size_t first = 0;
  while (digits[first] == '0') ++first;
  std::size_t last = digits.size() - 1;
  while (digits[last] == '0') --last;
  const long long power = static_cast<long long>(number.exponent) + static_cast<long long>(number.integer.size()) -
                          1 - static_cast<long long>(last);
  return generalValue(digits, first, last, power);
}

double valueOf(const DecimalDigits& number, std::uint64_t significand, std::size_t count) {
  if (count == 0) return number.negative ? -0.0 : 0.0;
  double value = 0;
  const long long power = static_cast<long long>(number.exponent) - static_cast<long long>(number.fraction.size());
  if (count > wholeDigits || !quickValue(significand, power, value)) value = generalValueOf(number);
  return number.negative ? -value : value;
}

}  // namespace

DecimalScan scanDecimal(std::string_view text) {
  DecimalScan scan;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin;
  std::uint64_t significand = 0;
  std::size_t count = 0;
  const auto digits = [&] {
    const char* const start = at;
    if (count == 0) {
      while (at != end && *at == '0') ++at;
    }
    for (; at != end && isDigit(*at); ++at) {
      if (++count <= wholeDigits) significand = significand * 10 + static_cast<unsigned>(*at - '0');
    }
    return std::string_view(start, static_cast<std::size_t>(at - start));
  };
  if (at != end && (*at == '+' || *at == '-')) {
    scan.digits.negative = *at == '-';
    ++at;
  }
  scan.digits.integer = digits();
  if (at != end && *at == '.') {
    ++at;
    scan.digits.fraction = digits();
  }
  if (scan.digits.integer.empty() && scan.digits.fraction.empty()) return scan;
  scan.significand = significand;
  scan.significantDigits = count;
  scan.length = static_cast<std::size_t>(at - begin);

  if (at != end && (*at == 'E' || *at == 'e' || *at == 'D' || *at == 'd')) {
    const char* exponentAt = at + 1;
    bool negativeExponent = false;
    if (exponentAt != end && (*exponentAt == '+' || *exponentAt == '-')) {
      negativeExponent = *exponentAt == '-';
      ++exponentAt;
    }
    if (exponentAt != end && isDigit(*exponentAt)) {
      constexpr long exponentLimit = 100000;
      long exponent = 0;
      for (; exponentAt != end && isDigit(*exponentAt); ++exponentAt) {
        exponent = std::min(exponent * 10 + (*exponentAt - '0'), exponentLimit);
      }
      scan.digits.exponent = negativeExponent ? -exponent : exponent;
      scan.length = static_cast<std::size_t>(exponentAt - begin);
    }
  }
  return scan;
}

double nearestDouble(const DecimalScan& number) {
  return valueOf(number.digits, number.significand, number.significantDigits);
}

}  // namespace lumaret
