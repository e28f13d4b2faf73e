// Fuzzes number entry: the decimal parser of line entry and data files against
// a reference grammar and the C library's conversion, the free number format
// read back, the picture masks of the screens, and inputNumber typed key by key
// with the editing keys.

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "base/ControlFlow.h"
#include "console/NumberFormat.h"

namespace lumaret {
namespace {

using fuzzing::fail;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The grammar of a number: blanks, a sign, digits with at most one point (at
// least one digit), an exponent E or D in either case with a sign and at least
// one digit, blanks. A text of blanks only is the number 0.
bool matchesNumberGrammar(std::string_view text) {
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  skipBlanks();
  if (pos == text.size()) return true;
  if (text[pos] == '+' || text[pos] == '-') ++pos;
  std::size_t digits = 0;
  while (pos < text.size() && isDigit(text[pos])) ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && isDigit(text[pos])) ++pos, ++digits;
  }
  if (digits == 0) return false;
  if (pos < text.size() && std::string_view("EeDd").find(text[pos]) != std::string_view::npos) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    std::size_t exponentDigits = 0;
    while (pos < text.size() && isDigit(text[pos])) ++pos, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  skipBlanks();
  return pos == text.size();
}

// The C library's reading of a text that matches the grammar: D becomes E.
double referenceValue(std::string_view text, bool& overflow) {
  std::string normal;
  for (char c : text) {
    if (c == ' ') continue;
    normal += (c == 'D' || c == 'd') ? 'e' : c;
  }
  overflow = false;
  if (normal.empty()) return 0;
  errno = 0;
  const double value = std::strtod(normal.c_str(), nullptr);
  if (std::isinf(value)) overflow = true;
  return value;
}

void checkParser(std::string_view text) {
  double value = 12345;
  const NumberParse result = parseDecimal(text, value);
  const bool grammar = matchesNumberGrammar(text);
  if (!grammar) {
    if (result != NumberParse::invalid) fail("parseDecimal took a text that is no number");
    if (value != 12345) fail("parseDecimal changed the value of a refused text");
  } else {
    bool overflow = false;
    const double reference = referenceValue(text, overflow);
    if (overflow) {
      if (result != NumberParse::overflow) fail("parseDecimal missed an overflow");
    } else {
      if (result != NumberParse::ok) fail("parseDecimal refused a number");
      // A number too small for a normal double may be taken as 0.
      const bool tiny = std::fabs(reference) < DBL_MIN;
      if (value != reference && !(tiny && value == 0)) fail("parseDecimal read another value");
    }
  }
  if (result == NumberParse::ok && !std::isfinite(value)) fail("parseDecimal gave a value that is not finite");

  const std::size_t prefix = decimalPrefixLength(text);
  if (prefix > text.size()) fail("decimalPrefixLength beyond the text");
  if (prefix > 0 && !matchesNumberGrammar(text.substr(0, prefix))) fail("decimalPrefixLength is not a number");
}

// What the file and the screens make of a value: the free format reads back to
// it within its 16 digits; no mask gives an empty or non-ASCII text.
void checkFormats(double value) {
  const std::string free = freeFormat(value);
  double back = 0;
  const NumberParse result = parseDecimal(free, back);
  if (result == NumberParse::overflow) {
    if (std::fabs(value) < 1.7976931348623e308) fail("the free format of a finite value overflows");
  } else if (result != NumberParse::ok) {
    fail("the free format does not read back");
  } else if (std::fabs(back - value) > 1e-15 * std::fabs(value) && !(std::fabs(value) < DBL_MIN && back == 0)) {
    fail("the free format reads back to another value");
  }
  const std::string printed = printedNumber(value);
  if (printed.size() != free.size() + (value < 0 ? 1 : 2)) fail("printNumber's blanks are wrong");

  static const char* const masks[] = {
      "####.###", "  ##    ", "ROC      ##### [mm]", "Ro       ##.## ", " 1/###.## [Lambda]",
      "###.##",   "###.#",    "##.##",               "####",            " ###  ",
      "###.###",  "##.###",   " ###.#",              "#####",
  };
  for (const char* mask : masks) {
    const std::string text = formatUsing(mask, value);
    if (text.empty() || text.size() > 40) fail("a picture mask gave a text of a strange length");
    for (char c : text) {
      if (c < ' ' || c > '~') fail("a picture mask gave a character that is not printable");
    }
  }
}

// The bytes as keys of one line entry after another: a 0 byte takes the next
// byte as the scan code of a cursor or function key; byte 13 ends a line.
void checkLineEntry(std::string_view bytes) {
  std::deque<Key> keys;
  for (std::size_t i = 0; i < bytes.size() && keys.size() < 2048; ++i) {
    if (bytes[i] == '\0' && i + 1 < bytes.size()) {
      keys.push_back(Key::scan(static_cast<ScanCode>(bytes[++i])));
    } else {
      keys.push_back(Key::typed(bytes[i]));
    }
  }
  keys.push_back(Key::typed('\r'));
  auto console = fuzzing::headlessConsole(std::move(keys), fuzzing::scratchDirectory() / "drucker.txt");
  try {
    for (;;) {
      const double value = console->inputNumber("Zahl");
      if (!std::isfinite(value)) fail("inputNumber gave a value that is not finite");
      if (console->cursorColumn() != 1) fail("inputNumber did not end its line");
    }
  } catch (const KeyScriptExhausted&) {
  }
}

}  // namespace
}  // namespace lumaret

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaret;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkParser(text);
  double value = 0;
  if (parseDecimal(text, value) == NumberParse::ok) checkFormats(value);
  // The raw bytes as a double too, for values no text reaches easily.
  if (size >= sizeof(double)) {
    double raw;
    __builtin_memcpy(&raw, data, sizeof raw);
    if (std::isfinite(raw)) checkFormats(raw);
  }
  if (size <= 4096) checkLineEntry(text);
  return 0;
}
