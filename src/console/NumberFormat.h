#pragma once

#include <string>
#include <string_view>

#include "console/DecimalValue.h"

namespace lumaret {

// Number text of the console: the free number format, picture masks and the
// decimal parser shared by line entry and data files. Pure functions; texts are
// code page 437 (the number characters are plain ASCII).

// What parseDecimal found.
enum class NumberParse {
  ok,        // a number (or an empty text, which is 0)
  invalid,   // anything that is not one decimal number
  overflow,  // a number too large for a double
};

// Reads `text` as one decimal number: optional blanks, an optional sign, digits
// with at most one point (".5", "5." and "-.05" are numbers), an optional
// exponent introduced by E or D in either case with an optional sign, optional
// blanks. A text of blanks only gives 0. A number too small to hold gives 0.
// On anything but ok `value` is left unchanged.
NumberParse parseDecimal(std::string_view text, double& value);

// The value of a number scanDecimal found (console/DecimalValue.h), by the
// rules of parseDecimal: zeros are 0 whatever their sign, a number too large
// for a double is overflow (and `value` left unchanged).
NumberParse scannedNumber(const DecimalScan& scan, double& value);

// The length of the longest start of `text` (after leading blanks, which count)
// that is one decimal number as parseDecimal reads it; 0 when there is none.
std::size_t decimalPrefixLength(std::string_view text);

// The free number format without blanks around it: 16 significant digits,
// rounded half away from zero, trailing zeros dropped; a decimal when that fits
// into 16 places before and after the point, else the D exponent form.
// 0.5 gives ".5", -0.05 gives "-.05", 1e16 gives "1D+16".
std::string freeFormat(double value);

// The free number format as printNumber writes it: a blank (or the minus sign)
// in front, one blank behind.
std::string printedNumber(double value);

// The same texts appended to `text`, which keeps its storage from number to
// number: no allocation once it has room.
void appendFreeFormat(std::string& text, double value);
void appendPrintedNumber(std::string& text, double value);

// A picture mask parsed once: the text before the field, the field of "#"
// (positions before the point, decimals, whether it has a point) and the text
// after it. A mask without "#" is all `before` with an empty field.
struct PictureMask {
  std::string before;
  int positions = 0;
  int decimals = 0;
  bool hasPoint = false;
  std::string after;
};

PictureMask parseMask(std::string_view mask);

// The value written by the mask: the text before, the field, the text after.
// A value too wide for the field is written in full behind "%", or behind "%"
// in exponent form when it needs more than four extra positions.
std::string formatUsing(const PictureMask& mask, double value);
void appendUsing(std::string& text, const PictureMask& mask, double value);
std::string formatUsing(std::string_view mask, double value);

}  // namespace lumaret
