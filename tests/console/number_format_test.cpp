#include "console/NumberFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/Cp437.h"
#include "support/StringDecimalReader.h"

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

// The reader that allocates nothing is held to the reader it replaced, which
// copied the parts into strings and gave the long ones to strtod: the same
// result and the same bits (the sign of a zero included) on every text.
// The bits of a double (std::bit_cast is not in every build's library).
std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double doubleOfBits(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void expectSameAsStringReader(const std::string& text) {
  double value = -99;
  double expected = -99;
  const NumberParse result = parseDecimal(text, value);
  ASSERT_EQ(result, testing::stringParseDecimal(text, expected)) << '"' << text << '"';
  ASSERT_EQ(bitsOf(value), bitsOf(expected))
      << '"' << text << "\" gives " << std::hexfloat << value << " instead of " << expected;
}

// A double's neighbour towards +infinity and the midpoint between them,
// which the long-double path must not decide itself, as exact decimal text:
// the midpoint low + 1 of the even `low` and low + 2 (doubles from 2^53 to
// 2^54 are two apart), divided by 2^shift (shift at most 2, so that the
// digits stay below 2^64).
std::string midpointText(std::uint64_t low, int shift) {
  std::uint64_t digits = low + 1;
  for (int i = 0; i < shift; ++i) digits *= 5;
  return std::to_string(digits) + "e-" + std::to_string(shift);
}

TEST(ParseDecimal, GivesTheBitsOfTheStringReaderOnHardNumbers) {
  const std::string hard[] = {
      // Ties between two doubles, which only an exact reading decides.
      "9007199254740993", "9007199254740995", "9007199254740993e0", "18014398509481986",
      "4503599627370496.5", "4503599627370497.5", "562949953421312.0625", "-9007199254740993",
      "9007199254740993.0000000000000000001", "9007199254740992.9999999999999999999",
      // Inexact quotients whose long double lands exactly on a tie.
      "80439817407364d-26", "-4245456.4560225032e31", "56958.052878619515e38",
      // The limits of the quick paths: 2^53, 19 and 20 digits, 10^±22 and 10^±27.
      "9007199254740992", "9007199254740994", "9999999999999999999", "18446744073709551615",
      "18446744073709551616", "1e22", "1e23", "1e-22", "1e-23", "1e27", "1e28", "1e-27", "1e-28",
      "9.999999999999999D-28", "1.234567890123456D+27", "8.765432109876543D-27", "123456789012345678e-27",
      // Numbers as the data files hold them.
      ".1442133333333334", "7.042702044444445D-02", "-1.072856364555935D-05", "72.09999999999999",
      "3.416000008583069", "-2.578981645567151D-07", "1D+16", "1.5D-17", "-.05", "0", "41.6",
      // The ends of the doubles: largest, overflow, smallest normal, subnormals, half the smallest.
      "1.7976931348623157e308", "1.7976931348623158e308", "1.797693134862315807e308", "1.7976931348623159e308",
      "2.2250738585072011e-308", "2.2250738585072014e-308", "4.9406564584124654e-324",
      "2.4703282292062327e-324", "2.4703282292062328e-324", "-2.4703282292062328e-324", "-1e-400", "1e-400",
      "1e308", "1e309", "-1D309", "1e99999999999999999", "1e-99999999999999999",
      // Zeros of either sign, leading and trailing zeros, blanks, exponent forms.
      "-0", "-0.0e5", "+0", "000000000000000000000000000001", "1.0000000000000000000000000000000",
      "0.0000000000000000000000000000001e31", "  5  ", "1d+022", "1E-0", "5.", ".5", "+.5d1",
      // Not numbers.
      "", "1e+", "1.2.3", "D5", "e5", "-", ".", "1,5", "1 5", "0x1p3", "nan", "1e5x",
  };
  for (const std::string& text : hard) expectSameAsStringReader(text);

  // Long numbers, around the reader's room on the stack.
  for (const std::size_t length : {19u, 20u, 40u, 799u, 800u, 801u, 2000u}) {
    std::string digits(length, '3');
    digits.back() = '7';
    expectSameAsStringReader(digits);
    expectSameAsStringReader("0." + digits + "e-5");
    expectSameAsStringReader("9007199254740993" + std::string(length, '0') + "1e-" + std::to_string(length + 1));
  }

  // Ties in the quick paths' range: odd integers from 2^53 to 2^54, their
  // halves and quarters.
  std::mt19937_64 random(31);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t low = ((std::uint64_t{1} << 53) + (random() % (std::uint64_t{1} << 53))) & ~std::uint64_t{1};
    expectSameAsStringReader(midpointText(low, static_cast<int>(random() % 3)));
  }
}

TEST(ParseDecimal, GivesTheBitsOfTheStringReaderOnRandomTexts) {
  std::mt19937_64 random(20261225);
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const char markers[] = {'e', 'E', 'd', 'D'};
  for (int i = 0; i < 200000; ++i) {
    std::string digits;
    for (int n = pick(1, 25); n > 0; --n) digits += static_cast<char>('0' + pick(0, 9));
    if (pick(0, 3) == 0) digits.insert(0, static_cast<std::size_t>(pick(1, 12)), '0');
    const auto point = static_cast<std::size_t>(pick(0, static_cast<int>(digits.size())));
    std::string text = std::string(pick(0, 3) == 0 ? " " : "") + (pick(0, 1) ? "-" : pick(0, 4) ? "" : "+") +
                       digits.substr(0, point) + (pick(0, 5) ? "." : "") + digits.substr(point);
    if (pick(0, 2)) {
      text += markers[pick(0, 3)];
      if (pick(0, 1)) text += pick(0, 1) ? "-" : "+";
      text += std::to_string(pick(0, 3) ? pick(0, 40) : pick(0, 400));
    }
    // Now and then a character that makes it no number.
    if (pick(0, 20) == 0) text.insert(static_cast<std::size_t>(pick(0, static_cast<int>(text.size()))), 1, ",.e-x "[pick(0, 5)]);
    expectSameAsStringReader(text);
  }
  // Every kind of double as the free format writes it.
  for (int i = 0; i < 50000; ++i) {
    const double value = doubleOfBits(random());
    if (std::isfinite(value)) expectSameAsStringReader(freeFormat(value));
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
