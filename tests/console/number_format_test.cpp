#include "console/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Cp437.h"

namespace lumaret {
namespace {

struct FormatCase {
  double value;
  const char* expected;
};

TEST(FreeFormat, WritesSixteenDigitsAsDecimalOrExponent) {
  const FormatCase cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {0.5, ".5"},
      {-0.05, "-.05"},
      {-1.0, "-1"},
      {12.3456, "12.3456"},
      {100.0, "100"},
      {0.1, ".1"},                       // the binary value 0.1000000000000000055… cut to 16 digits
      {1.0 / 3.0, ".3333333333333333"},
      {2.0 / 3.0, ".6666666666666666"},  // exact value .66666666666666662965…
      {1234567890123456.5, "1234567890123457"},    // an exact half rounds away from zero
      {-1234567890123456.5, "-1234567890123457"},
      {1234567890123456.0, "1234567890123456"},
      {9999999999999999.0, "1D+16"},     // the double nearest is 10^16
      {1e16, "1D+16"},
      {1.5e-17, "1.5D-17"},
      {1e-16, ".0000000000000001"},
      {1.25e-16, "1.25D-16"},
      {-2.5e20, "-2.5D+20"},
      {1.7976931348623157e308, "1.797693134862316D+308"},
      {5e-324, "4.940656458412465D-324"},
      {0.30000000000000004, ".3"},
      {123456.789, "123456.789"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(freeFormat(value), expected) << value;
  }
}

// The 16 significant digits of |value| by the book: the whole exact decimal
// expansion, rounded half away from zero, trailing zeros dropped.
std::string significantDigitsByTheBook(double value) {
  // The C library writes the exact expansion: 767 significant digits are
  // the most a double has. Only the digits are taken, whatever the locale's
  // decimal point.
  char buffer[800];
  std::snprintf(buffer, sizeof buffer, "%.770e", std::fabs(value));
  std::string digits;
  for (const char* c = buffer; *c != '\0' && *c != 'e'; ++c) {
    if (*c >= '0' && *c <= '9') digits += *c;
  }
  const bool up = digits[16] >= '5';
  digits.resize(16);
  for (int i = 15; up; --i) {
    if (i < 0) {
      digits.insert(0, "1");
      break;
    }
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      break;
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

// The significant digits of a free-format text: no sign, point, exponent or
// leading and trailing zeros.
std::string significantDigitsOf(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find('D'))) {
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  return digits;
}

TEST(FreeFormat, SignificantDigitsComeFromTheExactValue) {
  std::vector<double> values = {0.5, 0.1, 2.5, 1e16, 2e-30, 9007199254740993.0, 18014398509481984.0,
                                36028797018963968.0, 0.9999999999999999, 9.999999999999999e22,
                                std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
  for (int i = 1; i <= 2000; ++i) {
    values.push_back(i);            // short exact expansions
    values.push_back(i / 1024.0);
    values.push_back(-i * 1e-3);    // long ones
  }
  // Around every power of ten, where the power of the first digit changes
  // (the digits of the screen's range come from 128-bit integers, the others
  // from the full expansion).
  for (int power = -40; power <= 45; ++power) {
    const double near = std::pow(10.0, power);
    for (double value : {near, std::nextafter(near, 0.0), std::nextafter(near, 1e300)}) values.push_back(value);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(1, 2)(random);
    values.push_back(std::ldexp(mantissa, static_cast<int>(random() % 240) - 120));
  }
  for (double value : values) {
    ASSERT_EQ(significantDigitsOf(freeFormat(value)), significantDigitsByTheBook(value))
        << std::hexfloat << value << " written as " << freeFormat(value);
  }
}

TEST(FreeFormat, PrintedNumberHasSignPlaceAndTrailingBlank) {
  EXPECT_EQ(printedNumber(1), " 1 ");
  EXPECT_EQ(printedNumber(-0.05), "-.05 ");
  EXPECT_EQ(printedNumber(0), " 0 ");
}

struct MaskCase {
  const char* mask;
  double value;
  const char* expected;  // UTF-8, converted to code page 437
};

TEST(PictureMask, FormatsTheExampleTableAndMasksInUse) {
  const MaskCase cases[] = {
      {"####.###", 12.3456, "  12.346"},
      {"####.###", -0.5, "  -0.500"},
      {"####.###", 0.0005, "   0.001"},
      {"####.###", -0.0004, "  -0.000"},
      {"####.###", 12345.6, "%12345.600"},
      {"####.###", -1234.5, "%-1234.500"},
      {"####.###", 123456789, "% 123.457D+06"},
      {"##.##", -0.004, "-0.00"},
      {"#####", 2.5, "    3"},
      {"####.###", 0, "   0.000"},
      {"####.###", 9999.9996, "%10000.000"},          // rounding carries into a new digit
      {"####.###", -123456789, "%-123.457D+06"},
      {"####.###", 99999999.9996, "% 100.000D+06"},   // the carry moves the exponent
      {"####.###", 1.0005, "   1.001"},                 // 1.000499999… exact, but 16 digits give …5
      {"  ##    ", 7, "   7    "},
      {"  ##    ", 12, "  12    "},
      {"Öffnung  ##### [mm]", 200, "Öffnung    200 [mm]"},
      {"Ro       ##.## ", 3.416, "Ro        3.42 "},
      {"c1       ##.## [mm]", -0.125, "c1       -0.13 [mm]"},
      {"Maximale Wellenfrontstörung   = 1 /###.##", 12.345, "Maximale Wellenfrontstörung   = 1 / 12.35"},
      {" 1/###.## [Lambda]", 4, " 1/  4.00 [Lambda]"},
      {"####", -12.5, " -13"},
      {"##.##", 123.4, "%123.40"},
      {"##.##", -123456.7, "%-1.23D+05"},
      {"#.", 5, "5."},
      {".##", 0.25, ".25"},
  };
  for (const auto& [mask, value, expected] : cases) {
    EXPECT_EQ(formatUsing(cp437(mask), value), cp437(expected)) << mask << " " << value;
  }
}

TEST(PictureMask, ParsesFieldAndSurroundingTexts) {
  const PictureMask mask = parseMask("Ro       ##.## [x]");
  EXPECT_EQ(mask.before, "Ro       ");
  EXPECT_EQ(mask.positions, 2);
  EXPECT_EQ(mask.decimals, 2);
  EXPECT_TRUE(mask.hasPoint);
  EXPECT_EQ(mask.after, " [x]");

  const PictureMask plain = parseMask("ohne Feld");
  EXPECT_EQ(plain.before, "ohne Feld");
  EXPECT_EQ(plain.positions + plain.decimals, 0);
  EXPECT_EQ(formatUsing(plain, 5), "ohne Feld");
}

struct ParseCase {
  const char* text;
  NumberParse result;
  double value;  // expected when ok
};

TEST(ParseDecimal, ReadsDecimalNumbersAndRefusesTheRest) {
  const ParseCase cases[] = {
      {"", NumberParse::ok, 0},
      {"   ", NumberParse::ok, 0},
      {"0", NumberParse::ok, 0},
      {"12", NumberParse::ok, 12},
      {"  -12.5  ", NumberParse::ok, -12.5},
      {"+3", NumberParse::ok, 3},
      {".5", NumberParse::ok, 0.5},
      {"5.", NumberParse::ok, 5},
      {"-.05", NumberParse::ok, -0.05},
      {"1e3", NumberParse::ok, 1000},
      {"1E+3", NumberParse::ok, 1000},
      {"2.5d-2", NumberParse::ok, 0.025},
      {"2.5D2", NumberParse::ok, 250},
      {"1e-400", NumberParse::ok, 0},
      {"0e999999999999", NumberParse::ok, 0},
      {"1e400", NumberParse::overflow, 0},
      {"-1D309", NumberParse::overflow, 0},
      {"1e99999999999999999", NumberParse::overflow, 0},
      {"abc", NumberParse::invalid, 0},
      {"1,2", NumberParse::invalid, 0},
      {"1 2", NumberParse::invalid, 0},
      {"12a", NumberParse::invalid, 0},
      {"-", NumberParse::invalid, 0},
      {".", NumberParse::invalid, 0},
      {"1e", NumberParse::invalid, 0},
      {"1..2", NumberParse::invalid, 0},
      {"--1", NumberParse::invalid, 0},
      {"inf", NumberParse::invalid, 0},
      {"0x10", NumberParse::invalid, 0},
  };
  for (const auto& [text, result, expected] : cases) {
    double value = -99;
    EXPECT_EQ(parseDecimal(text, value), result) << '"' << text << '"';
    if (result == NumberParse::ok) {
      EXPECT_EQ(value, expected) << '"' << text << '"';
    } else {
      EXPECT_EQ(value, -99) << "left unchanged for \"" << text << '"';
    }
  }
}

TEST(ParseDecimal, ReadsBackEveryFreeFormatText) {
  const double values[] = {0.1, -0.05, 1.0 / 3.0, 1e16, 1.5e-17, 123456.789, -2.5e20, 6.02214076e23};
  for (double original : values) {
    double value = 0;
    ASSERT_EQ(parseDecimal(freeFormat(original), value), NumberParse::ok) << freeFormat(original);
    EXPECT_EQ(freeFormat(value), freeFormat(original));
  }
}

// Short numbers take a quicker path than long ones or far exponents; both
// must give the correctly rounded double, which strtod gives here.
TEST(ParseDecimal, AgreesWithCorrectRoundingForShortAndLongNumbers) {
  std::mt19937_64 random(20261223);
  std::uniform_int_distribution<int> digitCount(1, 20), digit(0, 9), exponent(-30, 30);
  for (int i = 0; i < 40000; ++i) {
    std::string digits;
    for (int n = digitCount(random); n > 0; --n) digits += static_cast<char>('0' + digit(random));
    const std::size_t point = std::uniform_int_distribution<std::size_t>(0, digits.size())(random);
    std::string text = (i % 2 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    if (i % 3) text += "e" + std::to_string(exponent(random));
    double value = 0;
    ASSERT_EQ(parseDecimal(text, value), NumberParse::ok) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    // A number of zeros only is 0 whatever its sign.
    EXPECT_EQ(value, expected == 0 ? 0.0 : expected) << text;
  }
}

TEST(ParseDecimal, PrefixLengthFindsTheLeadingNumber) {
  EXPECT_EQ(decimalPrefixLength("  12.5abc"), 6u);
  EXPECT_EQ(decimalPrefixLength("3e"), 1u);
  EXPECT_EQ(decimalPrefixLength("x1"), 0u);
  EXPECT_EQ(decimalPrefixLength(""), 0u);
}

}  // namespace
}  // namespace lumaret
