/*
 * Checks the conversions between doubles and decimal text. exactExpansion is held against the full
 * printf output, shortestText against fixed cases and, where the library has it, std::to_chars,
 * and readDecimal both as the inverse of shortestText and on its own rules for accepted text. The
 * first two share one large set of sample values, which is the same on each run because its seed
 * is fixed.
 */
#include "console/ExactDecimal.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lumaret {
namespace {

// Finite doubles of every kind: whole numbers, short and long fractions,
// random bit patterns over the whole range, subnormals and the extremes.
std::vector<double> sampleValues() {
  std::vector<double> values = {0.1, 0.5, 2.5, 1e15, 1e16, 1e22, 1e23, 1e-5, 1e-7,
                                9007199254740993.0, 0.30000000000000004, 5e-324, 2.5e-308,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::min()};
  for (int i = 1; i <= 3000; ++i) {
    values.push_back(i);
    values.push_back(-i / 1000.0);
    values.push_back(i * 1e-7);
  }
  // Random bits spread the values over the exponents instead of crowding them at one size;
  // infinities and NaN are left out.
  std::mt19937_64 random(11);
  while (values.size() < 40000) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

TEST(ExactExpansion, MatchesTheCLibrarysFullExpansion) {
  for (double value : sampleValues()) {
    char buffer[800];
    // A double has at most 767 significant digits, so 771 of them show the value in full and the
    // rest are zeros. Sign, point and exponent still fit in the 800 bytes.
    std::snprintf(buffer, sizeof buffer, "%.770e", std::fabs(value));
    std::string digits;
    const char* c = buffer;
    for (; *c != '\0' && *c != 'e'; ++c) {
      if (*c >= '0' && *c <= '9') digits += *c;
    }
    // The expansion carries no trailing zeros: 0.5 prints as 5.000...e-01 and must give the digits
    // 5. The pointer c has stopped at the e, so the exponent -1 is read from c + 1.
    digits.erase(digits.find_last_not_of('0') + 1);
    const DecimalExpansion expansion = exactExpansion(value);
    ASSERT_EQ(expansion.digits, digits) << std::hexfloat << value;
    ASSERT_EQ(expansion.exponent, std::atoi(c + 1)) << std::hexfloat << value;
  }
  EXPECT_EQ(exactExpansion(0.0).digits, "");
  EXPECT_EQ(exactExpansion(-0.0).exponent, 0);
}

// The form with fewer characters wins: 0.0001 takes six and 1e-04 five, while 10000 and 1e+04 both
// take five. Exponents have a sign and at least two digits.
TEST(ShortestText, WritesTheFormsOfPlainToChars) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {100, "100"},
      {10000, "10000"},                                // a tie goes to the fixed form
      {0.001, "0.001"},
      {1e15, "1e+15"},                                 // the shorter form
      {0.0001, "1e-04"},
      {1.5e-7, "1.5e-07"},
      {123456.789, "123456.789"},
      {53165205877497296.0, "53165205877497296"},      // a whole number with all its digits
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortestText(c.value), c.text) << std::hexfloat << c.value;
}

TEST(ShortestText, ReadsBackAndNoShorterDigitsWould) {
  for (double value : sampleValues()) {
    const std::string text = shortestText(value);
    double back = 0;
    ASSERT_TRUE(readDecimal(text, back)) << text;
    ASSERT_EQ(back, value) << text;
#if defined(__cpp_lib_to_chars)
    // Where the C++ library has it, the same text as its shortest form.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes a negative zero as -0 but shortestText as 0, so zero is handled apart. It
    // adds no terminator either, hence the end pointer.
    ASSERT_EQ(text, value == 0 ? "0" : std::string(buffer, result.ptr)) << std::hexfloat << value;
#endif
  }
}

// Too large or too small is not a refusal: the text is accepted and gives infinity or 0, even when
// the exponent itself would overflow an int.
TEST(ReadDecimal, ReadsPlainDecimalsAndRefusesTheRest) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"123", true, 123},
      {"-1.5", true, -1.5},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"2e-5", true, 2e-5},
      {"+7E+2", true, 700},
      {"0.1", true, 0.1},
      {"1e400", true, std::numeric_limits<double>::infinity()},
      {"1e-400", true, 0},
      {"4.9e-324", true, 5e-324},
      {"1e99999999999999", true, std::numeric_limits<double>::infinity()},
      {"", false, 0},
      {".", false, 0},
      {"1e", false, 0},
      {"1,5", false, 0},
      {"1.2.3", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    double value = -1;
    EXPECT_EQ(readDecimal(c.text, value), c.ok) << c.text;
    // For refused text only the result is checked, not what is left in value.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace lumaret
