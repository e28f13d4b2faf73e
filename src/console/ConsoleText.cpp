// The line model shared by the screen and the printer, and the text helpers.

#include <algorithm>
#include <string>

#include "console/Console.h"
#include "console/NumberFormat.h"

namespace lumaret {
namespace {

// Both the screen and the printer hold 80 characters a line.
constexpr int lineWidth = 80;
// Text scrolls within rows 1 to 29; row 30 is reached only by locate.
constexpr int lastScrollRow = 29;

constexpr std::string_view printerLineEnd = "\r\n";

}  // namespace

// ---- Screen ------------------------------------------------------------------

void Console::screenLineEnd() {
  // A line end right after column 80 only completes the pending move to the next
  // row, so a full row never leaves an empty one behind it.
  column80Written_ = false;
  cursor_.column = 1;
  if (cursor_.row >= lastScrollRow) {
    surface_.scrollUp(1, lastScrollRow);
    ++scrollCount_;
    cursor_.row = lastScrollRow;
  } else {
    ++cursor_.row;
  }
}

void Console::putScreenCharacter(std::uint8_t character) {
  if (column80Written_) screenLineEnd();
  surface_.putCharacter(cursor_.row, cursor_.column, character, static_cast<std::uint8_t>(colour_));
  if (cursor_.column >= lineWidth) {
    column80Written_ = true;
  } else {
    ++cursor_.column;
  }
}

void Console::startScreenLine() {
  if (channelColumn(Channel::screen) != 1) screenLineEnd();
}

// ---- Both channels -------------------------------------------------------------

int Console::channelColumn(Channel channel) const {
  if (channel == Channel::printer) return printerColumn_;
  return column80Written_ ? lineWidth + 1 : cursor_.column;
}

void Console::writeChannel(Channel channel, std::string_view bytes) {
  if (channel == Channel::screen) {
    for (char byte : bytes) putScreenCharacter(static_cast<std::uint8_t>(byte));
    return;
  }
  // The printer ends its line right after the 80th character. The bytes of one
  // call go out together; the column moves only once they are accepted.
  std::string out;
  int column = printerColumn_;
  for (char byte : bytes) {
    out += byte;
    if (++column > lineWidth) {
      out += printerLineEnd;
      column = 1;
    }
  }
  if (out.empty()) return;
  writePrinter(out);
  printerColumn_ = column;
}

void Console::lineEnd(Channel channel) {
  if (channel == Channel::screen) {
    screenLineEnd();
    return;
  }
  writePrinter(printerLineEnd);
  printerColumn_ = 1;
}

void Console::fitToLine(Channel channel, std::size_t length) {
  const int column = channelColumn(channel);
  const int room = lineWidth + 1 - column;
  if (column != 1 && static_cast<int>(length) > room) lineEnd(channel);
}

void Console::printText(Channel channel, std::string_view text, LineEnd end) {
  fitToLine(channel, text.size());
  writeChannel(channel, text);
  if (end == LineEnd::yes) lineEnd(channel);
}

void Console::printNumber(Channel channel, double value, LineEnd end) {
  numberText_.clear();
  appendPrintedNumber(numberText_, value);
  printText(channel, numberText_, end);
}

void Console::printUsing(Channel channel, std::string_view mask, double value, LineEnd end) {
  numberText_.clear();
  appendUsing(numberText_, parseMask(mask), value);
  writeChannel(channel, numberText_);
  if (end == LineEnd::yes) lineEnd(channel);
}

void Console::tabTo(Channel channel, int column) {
  column = std::clamp(column, 1, lineWidth);
  if (channelColumn(channel) > column) lineEnd(channel);
  const int blanks = column - channelColumn(channel);
  if (blanks > 0) writeChannel(channel, std::string(static_cast<std::size_t>(blanks), ' '));
}

// ---- Text helpers -------------------------------------------------------------

double Console::parseNumber(std::string_view text) {
  double value = 0;
  if (parseDecimal(text.substr(0, decimalPrefixLength(text)), value) == NumberParse::overflow) {
    throw ConsoleError(ErrorNumber::overflow);
  }
  return value;
}

std::string Console::upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string Console::substring(std::string_view text, int start, int length) {
  if (start < 1) start = 1;
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size() || length == 0) return "";
  const std::size_t count = length < 0 ? std::string_view::npos : static_cast<std::size_t>(length);
  return std::string(text.substr(from, count));
}

std::string Console::charText(int code) {
  if (code < 0 || code > 255) throw ConsoleError(ErrorNumber::illegalFunctionCall);
  return std::string(1, static_cast<char>(code));
}

}  // namespace lumaret
