#include "console/NumberFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "console/ExactDecimal.h"

namespace lumaret {

namespace {

// Significant digits every number is taken to before it is written.
constexpr int significantDigits = 16;
// Places before and after the point up to which the free format writes a decimal.
constexpr int freeDecimalPlaces = 16;
// Extra positions an overflowing field may take before the exponent form is used.
constexpr int overflowWidthLimit = 4;

// A non-negative decimal: 0.digits × 10^point, no leading or trailing zeros in
// `digits`; empty digits stand for zero.
struct Decimal {
  std::string digits;
  int point = 0;

  bool isZero() const { return digits.empty(); }
  // The digit at `index` (0 is the first significant digit), 0 outside.
  char digitAt(int index) const {
    return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
  }
  // The digits before the point, written out ("" below 1).
  std::string integerDigits() const {
    std::string text;
    for (int i = 0; i < point; ++i) text += digitAt(i);
    return text;
  }
};

void dropTrailingZeros(Decimal& decimal) {
  const std::size_t last = decimal.digits.find_last_not_of('0');
  decimal.digits.resize(last == std::string::npos ? 0 : last + 1);
  if (decimal.digits.empty()) decimal.point = 0;
}

// Digits of |value| that are taken from the exact value: the 16 kept and the
// one that decides their rounding.
constexpr std::size_t decidingDigits = significantDigits + 1;

// The first significant digits of |value| as the exact decimal value has them,
// cut, not rounded: as many as decide the rounding to the console's 16 digits
// (the exact value when it has fewer).
Decimal exactDecimal(double value) {
  Decimal decimal;
  if (value == 0) return decimal;
  DecimalExpansion expansion = exactExpansion(value);
  decimal.digits = std::move(expansion.digits);
  if (decimal.digits.size() > decidingDigits) decimal.digits.resize(decidingDigits);
  decimal.point = expansion.exponent + 1;
  dropTrailingZeros(decimal);
  return decimal;
}

// Keeps the first `keep` digits (none when `keep` ≤ 0), rounding half away from
// zero on the digits that follow.
void roundToDigits(Decimal& decimal, int keep) {
  if (keep >= static_cast<int>(decimal.digits.size())) return;
  if (keep < 0) {
    decimal = Decimal{};
    return;
  }
  const bool up = decimal.digits[keep] >= '5';
  decimal.digits.resize(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && decimal.digits[i] == '9') decimal.digits[i--] = '0';
    if (i < 0) {
      decimal.digits.insert(decimal.digits.begin(), '1');
      ++decimal.point;
    } else {
      ++decimal.digits[i];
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

std::string exponentText(int exponent) {
  std::string text = exponent < 0 ? "-" : "+";
  const std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < 2) text += '0';
  return text + digits;
}

std::string nonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

// The field of a picture mask for one value, following the width rules.
std::string formatField(const PictureMask& mask, double value) {
  if (!std::isfinite(value)) return "%" + nonFiniteText(value);
  const bool negative = value < 0;
  const std::string sign = negative ? "-" : "";

  Decimal decimal = significantDecimal(value);
  roundToDigits(decimal, decimal.point + mask.decimals);
  const std::string integer = decimal.integerDigits();
  std::string fraction;
  for (int i = 0; i < mask.decimals; ++i) fraction += decimal.digitAt(decimal.point + i);
  const std::string pointPart = mask.hasPoint ? "." + fraction : "";

  const int needed = static_cast<int>(integer.size() + sign.size());
  const int extra = needed - mask.positions;
  if (extra <= 0) {
    std::string body = sign + integer;
    if (integer.empty() && needed < mask.positions) body += '0';
    return std::string(mask.positions - body.size(), ' ') + body + pointPart;
  }
  if (extra <= overflowWidthLimit) {
    return "%" + sign + (integer.empty() ? "0" : integer) + pointPart;
  }

  // Exponent form: p − 1 digits before the point (at least one), d decimals.
  const int leading = std::max(mask.positions - 1, 1);
  Decimal scaled = significantDecimal(value);
  roundToDigits(scaled, leading + mask.decimals);
  std::string text = "%" + std::string(negative ? "-" : " ");
  for (int i = 0; i < leading; ++i) text += scaled.digitAt(i);
  if (mask.hasPoint) {
    text += '.';
    for (int i = 0; i < mask.decimals; ++i) text += scaled.digitAt(leading + i);
  }
  return text + "D" + exponentText(scaled.point - leading);
}

// The syntax of one decimal number starting at `start` (no blanks skipped).
struct NumberScan {
  std::size_t end = 0;  // one past the last character of the number
  bool found = false;   // at least one mantissa digit
  bool negative = false;
  std::string integer;
  std::string fraction;
  long exponent = 0;
};

NumberScan scanNumber(std::string_view text, std::size_t start) {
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

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  return pos;
}

// The value of a number of at most 15 significant digits with a power of ten
// of at most 22 either way, as one multiplication or division of two exact
// doubles: correctly rounded, so the same as the general path below gives,
// without its text. A data file's numbers are almost all of this kind.
std::optional<double> exactQuotient(const std::string& digits, long exponent) {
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

NumberParse convert(const NumberScan& scan, double& value) {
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

}  // namespace

NumberParse parseDecimal(std::string_view text, double& value) {
  const std::size_t start = skipBlanks(text, 0);
  if (start == text.size()) {
    value = 0;
    return NumberParse::ok;
  }
  const NumberScan scan = scanNumber(text, start);
  if (!scan.found || skipBlanks(text, scan.end) != text.size()) return NumberParse::invalid;
  return convert(scan, value);
}

std::size_t decimalPrefixLength(std::string_view text) {
  const NumberScan scan = scanNumber(text, skipBlanks(text, 0));
  return scan.found ? scan.end : 0;
}

std::string freeFormat(double value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  const Decimal decimal = significantDecimal(value);
  if (decimal.isZero()) return "0";
  const std::string sign = value < 0 ? "-" : "";
  const int digitCount = static_cast<int>(decimal.digits.size());

  if (decimal.point <= freeDecimalPlaces && digitCount - decimal.point <= freeDecimalPlaces) {
    std::string fraction;
    for (int i = std::max(decimal.point, 0); i < digitCount; ++i) fraction += decimal.digitAt(i);
    if (decimal.point < 0) fraction.insert(0, static_cast<std::size_t>(-decimal.point), '0');
    return sign + decimal.integerDigits() + (fraction.empty() ? "" : "." + fraction);
  }
  std::string text = sign + decimal.digits.substr(0, 1);
  if (digitCount > 1) text += "." + decimal.digits.substr(1);
  return text + "D" + exponentText(decimal.point - 1);
}

std::string printedNumber(double value) {
  return (value < 0 ? "" : " ") + freeFormat(value) + " ";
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

std::string formatUsing(const PictureMask& mask, double value) {
  if (mask.positions == 0 && mask.decimals == 0 && !mask.hasPoint) return mask.before + mask.after;
  return mask.before + formatField(mask, value) + mask.after;
}

std::string formatUsing(std::string_view mask, double value) {
  return formatUsing(parseMask(mask), value);
}

}  // namespace lumaret
