#include "console/ExactDecimal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace lumaret {

namespace {

// A natural number in base 10^9, the lowest limb first.
class Natural {
 public:
  explicit Natural(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value % base));
      value /= base;
    }
  }

  // Multiplies by `factor`, which must be below 2^32 (the products and carries
  // then stay below 2^64).
  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % base);
      carry = product / base;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % base));
      carry /= base;
    }
  }

  void multiplyByPower(std::uint32_t factor, int power, std::uint32_t largestStep, int stepPower) {
    for (; power >= stepPower; power -= stepPower) multiply(largestStep);
    std::uint32_t rest = 1;
    for (; power > 0; --power) rest *= factor;
    if (rest != 1) multiply(rest);
  }

  std::string decimalDigits() const {
    if (limbs_.empty()) return "";
    std::string text(limbs_.size() * 9, '0');
    std::size_t end = text.size();
    for (const std::uint32_t limb : limbs_) {
      std::uint32_t rest = limb;
      for (std::size_t pos = end; rest != 0; rest /= 10) text[--pos] = static_cast<char>('0' + rest % 10);
      end -= 9;
    }
    text.erase(0, text.find_first_not_of('0'));
    return text;
  }

 private:
  static constexpr std::uint32_t base = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

}  // namespace

DecimalExpansion exactExpansion(double value) {
  DecimalExpansion expansion;
  value = std::fabs(value);
  if (value == 0 || !std::isfinite(value)) return expansion;
  // value = mantissa × 2^power with an integer mantissa below 2^53.
  int power = 0;
  const double fraction = std::frexp(value, &power);
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  power -= 53;
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    ++power;
  }
  Natural number(mantissa);
  int decimalShift = 0;
  if (power >= 0) {
    number.multiplyByPower(2, power, 1u << 31, 31);
  } else {
    // mantissa / 2^n = mantissa × 5^n / 10^n
    number.multiplyByPower(5, -power, 1220703125u, 13);  // 5^13
    decimalShift = power;
  }
  expansion.digits = number.decimalDigits();
  expansion.exponent = static_cast<int>(expansion.digits.size()) - 1 + decimalShift;
  expansion.digits.erase(expansion.digits.find_last_not_of('0') + 1);
  return expansion;
}

bool readDecimal(std::string_view text, double& value) {
  // Digits, sign and exponent only: strtod reads them alike in every locale.
  std::string plain;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) plain += text[pos++];
  std::string digits;
  long exponent = 0;
  bool point = false;
  for (; pos < text.size() && text[pos] != 'e' && text[pos] != 'E'; ++pos) {
    const char c = text[pos];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
      if (point) --exponent;
    } else {
      return false;
    }
  }
  if (digits.empty()) return false;
  if (pos < text.size()) {
    const std::string exponentText(text.substr(pos + 1));
    if (exponentText.empty()) return false;
    char* end = nullptr;
    const long given = std::strtol(exponentText.c_str(), &end, 10);
    if (*end != '\0' || exponentText.find_first_of("0123456789") == std::string::npos) return false;
    // Far beyond any double either way; keeps the sum in range.
    exponent += std::max(-100000L, std::min(100000L, given));
  }
  plain += digits + "e" + std::to_string(exponent);
  value = std::strtod(plain.c_str(), nullptr);
  return true;
}

namespace {

// digits × 10^(exponent - digits + 1) in the plain scientific form strtod reads
// in every locale.
bool readsBackAs(const std::string& digits, int exponent, double value) {
  double parsed = 0;
  const std::string text =
      digits + "e" + std::to_string(exponent - static_cast<int>(digits.size()) + 1);
  return readDecimal(text, parsed) && parsed == value;
}

// Adds one to the last digit; a carry out of the first gives one digit more.
std::string incremented(std::string digits, int& exponent) {
  int i = static_cast<int>(digits.size()) - 1;
  while (i >= 0 && digits[i] == '9') digits[i--] = '0';
  if (i < 0) {
    digits.insert(digits.begin(), '1');
    ++exponent;
  } else {
    ++digits[i];
  }
  return digits;
}

// The to_chars text of digits × 10^(exponent - digits + 1), fixed or exponent
// form, whichever is shorter. A whole number in the fixed form is written with
// all its digits, as the exact expansion `exact` of the value has them (a
// shortest decimal that is a whole number is the value itself).
std::string layout(const std::string& digits, int exponent, const DecimalExpansion& exact) {
  const int count = static_cast<int>(digits.size());
  std::string fixed;
  if (exponent >= count - 1) {
    fixed = exact.digits + std::string(exact.exponent + 1 - exact.digits.size(), '0');
  } else if (exponent >= 0) {
    fixed = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  } else {
    fixed = "0." + std::string(-exponent - 1, '0') + digits;
  }
  std::string scientific = digits.substr(0, 1);
  if (count > 1) scientific += "." + digits.substr(1);
  const std::string power = std::to_string(std::abs(exponent));
  scientific += exponent < 0 ? "e-" : "e+";
  if (power.size() < 2) scientific += '0';
  scientific += power;
  return scientific.size() < fixed.size() ? scientific : fixed;
}

}  // namespace

std::string shortestText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return "0";
  const std::string sign = value < 0 ? "-" : "";
  const DecimalExpansion exact = exactExpansion(value);
  const double magnitude = std::fabs(value);
  const int count = static_cast<int>(exact.digits.size());
  for (int keep = 1;; ++keep) {
    if (keep >= count) return sign + layout(exact.digits, exact.exponent, exact);
    // The two decimals of `keep` digits around the value: cut, and one up.
    std::string down = exact.digits.substr(0, keep);
    int upExponent = exact.exponent;
    const std::string up = incremented(down, upExponent);
    const bool downFits = readsBackAs(down, exact.exponent, magnitude);
    const bool upFits = readsBackAs(up, upExponent, magnitude);
    if (!downFits && !upFits) continue;
    bool takeUp = upFits;
    if (downFits && upFits) {
      // The nearer one; on an exact half the one with the even last digit.
      const char deciding = exact.digits[keep];
      const bool beyondHalf = deciding > '5' || (deciding == '5' && count > keep + 1);
      const bool half = deciding == '5' && count == keep + 1;
      takeUp = beyondHalf || (half && (down.back() - '0') % 2 == 1);
    }
    std::string digits = takeUp ? up : down;
    int exponent = takeUp ? upExponent : exact.exponent;
    digits.erase(digits.find_last_not_of('0') + 1);
    return sign + layout(digits, exponent, exact);
  }
}

}  // namespace lumaret
