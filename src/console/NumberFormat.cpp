#include "console/NumberFormat.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "console/DecimalValue.h"
#include "console/ExactDecimal.h"

namespace lumaret {

namespace {

// Significant digits every number is taken to before it is written.
constexpr int significantDigits = 16;
// Places before and after the point up to which the free format writes a decimal.
constexpr int freeDecimalPlaces = 16;
// Extra positions an overflowing field may take before the exponent form is used.
constexpr int overflowWidthLimit = 4;

// Digits of |value| that are taken from the exact value: the 16 kept and the
// one that decides their rounding.
constexpr int decidingDigits = significantDigits + 1;

// A non-negative decimal: 0.d₁d₂… × 10^point, no leading or trailing zeros in
// the digits; no digits stand for zero. Room for the deciding digits and one
// more that a carry of the rounding puts in front.
struct Decimal {
  std::array<char, decidingDigits + 1> digits{};
  int count = 0;
  int point = 0;

  bool isZero() const { return count == 0; }
  // The digit at `index` (0 is the first significant digit), 0 outside.
  char digitAt(int index) const { return index >= 0 && index < count ? digits[static_cast<std::size_t>(index)] : '0'; }
  // The digits before the point, written out (none below 1).
  void appendIntegerDigits(std::string& text) const {
    for (int i = 0; i < point; ++i) text += digitAt(i);
  }
};

void dropTrailingZeros(Decimal& decimal) {
  while (decimal.count > 0 && decimal.digits[static_cast<std::size_t>(decimal.count - 1)] == '0') --decimal.count;
  if (decimal.count == 0) decimal.point = 0;
}

__extension__ typedef unsigned __int128 Wide;

constexpr int largestWidePower = 22;  // 2^53 · 10^22 stays below 2^127
constexpr std::array<Wide, largestWidePower + 1> widePowers = [] {
  std::array<Wide, largestWidePower + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// floor(v · 10^s) for v = m · 2^e, in 128-bit integers; false where it would
// not fit.
bool scaledDown(std::uint64_t m, int e, int s, Wide& result) {
  if (s >= 0) {
    if (s > largestWidePower) return false;
    const Wide product = Wide{m} * widePowers[static_cast<std::size_t>(s)];
    if (e >= 0) {
      if (e > 10) return false;
      result = product << e;
    } else {
      if (e < -127) return false;
      result = product >> -e;
    }
    return true;
  }
  if (-s > largestWidePower || e < 0 || e > 73) return false;
  result = (Wide{m} << e) / widePowers[static_cast<std::size_t>(-s)];
  return true;
}

// The first 17 significant digits of v > 0 as its exact decimal value has
// them, cut, not rounded: floor(v · 10^(16 − E)), E the power of ten of the
// first digit, in 128-bit integers for the values a screen shows (about
// 10^−7 ≤ v < 10^38); false for the others, which take the full expansion.
bool leadingDigits(double v, std::uint64_t& digits, int& exponent) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 52);
  if (biased == 0 || biased == 0x7ff) return false;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int e = biased - 1075;  // v = m · 2^e, 2^(e + 52) ≤ v < 2^(e + 53)
  // E is floor((e + 52) · log10 2) or one more; log10 2 · 2^32 rounded down
  // gives the floor exactly for every exponent of a double.
  constexpr std::int64_t log10Of2Scaled = 1292913986;
  int power = static_cast<int>((static_cast<std::int64_t>(e + 52) * log10Of2Scaled) >> 32);
  Wide truncated = 0;
  if (!scaledDown(m, e, 16 - power, truncated)) return false;
  constexpr std::uint64_t smallest17 = 10000000000000000;  // 10^16
  if (truncated >= smallest17 * 10) {
    if (truncated >= smallest17 * 100) return false;
    // floor(floor(x) / 10) = floor(x / 10); below 10^18 it fits 64 bits.
    truncated = static_cast<std::uint64_t>(truncated) / 10;
    ++power;
  }
  if (truncated < smallest17) return false;
  digits = static_cast<std::uint64_t>(truncated);
  exponent = power;
  return true;
}

// "00" "01" … "99".
constexpr std::array<char, 200> digitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The first significant digits of |value| as the exact decimal value has them,
// cut, not rounded: as many as decide the rounding to the console's 16 digits
// (the exact value when it has fewer).
Decimal exactDecimal(double value) {
  Decimal decimal;
  if (value == 0) return decimal;
  std::uint64_t leading = 0;
  int exponent = 0;
  if (leadingDigits(std::fabs(value), leading, exponent)) {
    // Two digits at a time from the end; the first of the 17 alone.
    for (int i = decidingDigits - 2; i >= 1; i -= 2) {
      const auto pair = static_cast<std::size_t>(leading % 100) * 2;
      leading /= 100;
      decimal.digits[static_cast<std::size_t>(i)] = digitPairs[pair];
      decimal.digits[static_cast<std::size_t>(i + 1)] = digitPairs[pair + 1];
    }
    decimal.digits[0] = static_cast<char>('0' + leading);
    decimal.count = decidingDigits;
  } else {
    const DecimalExpansion expansion = exactExpansion(value);
    decimal.count = std::min(static_cast<int>(expansion.digits.size()), decidingDigits);
    std::copy_n(expansion.digits.begin(), decimal.count, decimal.digits.begin());
    exponent = expansion.exponent;
  }
  decimal.point = exponent + 1;
  dropTrailingZeros(decimal);
  return decimal;
}

// Keeps the first `keep` digits (none when `keep` ≤ 0), rounding half away from
// zero on the digits that follow.
void roundToDigits(Decimal& decimal, int keep) {
  if (keep >= decimal.count) return;
  if (keep < 0) {
    decimal = Decimal{};
    return;
  }
  auto& digits = decimal.digits;
  const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
  decimal.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      std::copy_backward(digits.begin(), digits.begin() + keep, digits.begin() + keep + 1);
      digits[0] = '1';
      ++decimal.count;
      ++decimal.point;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  dropTrailingZeros(decimal);
}

// The value taken to the console's 16 significant digits.
Decimal significantDecimal(double value) {
  Decimal decimal = exactDecimal(value);
  roundToDigits(decimal, significantDigits);
  return decimal;
}

void appendExponent(std::string& text, int exponent) {
  text += exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  if (magnitude < 10) text += '0';
  std::array<char, 8> digits{};
  const std::to_chars_result written = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude);
  text.append(digits.data(), written.ptr);
}

const char* nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

// The field of a picture mask for one value, following the width rules.
void appendField(std::string& text, const PictureMask& mask, double value) {
  if (!std::isfinite(value)) {
    text += '%';
    text += nonFiniteText(value);
    return;
  }
  const bool negative = value < 0;
  const Decimal significant = significantDecimal(value);
  Decimal decimal = significant;
  roundToDigits(decimal, decimal.point + mask.decimals);
  const int integerCount = std::max(decimal.point, 0);
  const auto appendPointPart = [&] {
    if (!mask.hasPoint) return;
    text += '.';
    for (int i = 0; i < mask.decimals; ++i) text += decimal.digitAt(decimal.point + i);
  };

  const int needed = integerCount + (negative ? 1 : 0);
  const int extra = needed - mask.positions;
  if (extra <= 0) {
    // The usual case, written in one go: blanks, sign, digits, the point part.
    const bool leadingZero = integerCount == 0 && needed < mask.positions;
    const std::size_t start = text.size();
    text.resize(start + static_cast<std::size_t>(mask.positions + (mask.hasPoint ? 1 + mask.decimals : 0)), ' ');
    char* out = text.data() + start + (mask.positions - needed - (leadingZero ? 1 : 0));
    if (negative) *out++ = '-';
    for (int i = 0; i < decimal.point; ++i) *out++ = decimal.digitAt(i);
    if (leadingZero) *out++ = '0';
    if (mask.hasPoint) {
      *out++ = '.';
      for (int i = 0; i < mask.decimals; ++i) *out++ = decimal.digitAt(decimal.point + i);
    }
    return;
  }
  if (extra <= overflowWidthLimit) {
    text += '%';
    if (negative) text += '-';
    if (integerCount == 0) text += '0';
    decimal.appendIntegerDigits(text);
    appendPointPart();
    return;
  }

  // Exponent form: p − 1 digits before the point (at least one), d decimals.
  const int leading = std::max(mask.positions - 1, 1);
  Decimal scaled = significant;
  roundToDigits(scaled, leading + mask.decimals);
  text += '%';
  text += negative ? '-' : ' ';
  for (int i = 0; i < leading; ++i) text += scaled.digitAt(i);
  if (mask.hasPoint) {
    text += '.';
    for (int i = 0; i < mask.decimals; ++i) text += scaled.digitAt(leading + i);
  }
  text += 'D';
  appendExponent(text, scaled.point - leading);
}

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

}  // namespace

NumberParse parseDecimal(std::string_view text, double& value) {
  const std::size_t start = skipBlanks(text, 0);
  if (start == text.size()) {
    value = 0;
    return NumberParse::ok;
  }
  const DecimalScan scan = scanDecimal(text.substr(start));
  if (scan.length == 0 || skipBlanks(text, start + scan.length) != text.size()) return NumberParse::invalid;
  return scannedNumber(scan, value);
}

NumberParse scannedNumber(const DecimalScan& scan, double& value) {
  // Zeros are 0 whatever their sign.
  if (scan.significantDigits == 0) {
    value = 0;
    return NumberParse::ok;
  }
  // Correctly rounded: beyond the largest double it is infinite, below the
  // smallest it is 0.
  const double parsed = nearestDouble(scan);
  if (std::isinf(parsed)) return NumberParse::overflow;
  value = parsed;
  return NumberParse::ok;
}

std::size_t decimalPrefixLength(std::string_view text) {
  const std::size_t start = skipBlanks(text, 0);
  const DecimalScan scan = scanDecimal(text.substr(start));
  return scan.length == 0 ? 0 : start + scan.length;
}

void appendFreeFormat(std::string& text, double value) {
  if (!std::isfinite(value)) {
    text += nonFiniteText(value);
    return;
  }
  const Decimal decimal = significantDecimal(value);
  if (decimal.isZero()) {
    text += '0';
    return;
  }
  if (value < 0) text += '-';
  const int digitCount = decimal.count;
  if (decimal.point <= freeDecimalPlaces && digitCount - decimal.point <= freeDecimalPlaces) {
    decimal.appendIntegerDigits(text);
    const int fractionStart = std::max(decimal.point, 0);
    if (decimal.point < 0 || fractionStart < digitCount) {
      text += '.';
      if (decimal.point < 0) text.append(static_cast<std::size_t>(-decimal.point), '0');
      for (int i = fractionStart; i < digitCount; ++i) text += decimal.digitAt(i);
    }
    return;
  }
  text += decimal.digits[0];
  if (digitCount > 1) {
    text += '.';
    text.append(decimal.digits.data() + 1, static_cast<std::size_t>(digitCount - 1));
  }
  text += 'D';
  appendExponent(text, decimal.point - 1);
}

std::string freeFormat(double value) {
  std::string text;
  appendFreeFormat(text, value);
  return text;
}

void appendPrintedNumber(std::string& text, double value) {
  if (!(value < 0)) text += ' ';
  appendFreeFormat(text, value);
  text += ' ';
}

std::string printedNumber(double value) {
  std::string text;
  appendPrintedNumber(text, value);
  return text;
}

PictureMask parseMask(std::string_view mask) {
  PictureMask parsed;
  std::size_t start = mask.find('#');
  if (start == std::string_view::npos) {
    parsed.before = std::string(mask);
    return parsed;
  }
  // A point directly in front of the first "#" opens the field (".##").
  if (start > 0 && mask[start - 1] == '.') --start;
  parsed.before = std::string(mask.substr(0, start));
  std::size_t pos = start;
  while (pos < mask.size()) {
    if (mask[pos] == '#') {
      (parsed.hasPoint ? parsed.decimals : parsed.positions) += 1;
    } else if (mask[pos] == '.' && !parsed.hasPoint) {
      parsed.hasPoint = true;
    } else {
      break;
    }
    ++pos;
  }
  parsed.after = std::string(mask.substr(pos));
  return parsed;
}

void appendUsing(std::string& text, const PictureMask& mask, double value) {
  text += mask.before;
  if (mask.positions != 0 || mask.decimals != 0 || mask.hasPoint) appendField(text, mask, value);
  text += mask.after;
}

std::string formatUsing(const PictureMask& mask, double value) {
  std::string text;
  appendUsing(text, mask, value);
  return text;
}

std::string formatUsing(std::string_view mask, double value) {
  return formatUsing(parseMask(mask), value);
}

}  // namespace lumaret
