#include "console/devices/TerminalKeys.h"

#include <cstdint>
#include <vector>

#include "base/Cp437.h"
#include "console/Device.h"

namespace lumaret {
namespace {

constexpr char escape = '\x1b';
constexpr char enterKey = 13;
constexpr char backspaceKey = 8;

// A control sequence longer than this without its final byte is garbage.
constexpr std::size_t longestControlSequence = 64;
// A string sequence (APC, DCS, OSC) longer than this without its end is garbage.
constexpr std::size_t longestStringSequence = 4096;

// The outcome of reading one sequence at the start of the buffer.
struct Parsed {
  bool complete = false;               // false: the bytes so far may continue
  std::size_t consumed = 0;            // bytes the sequence takes when complete
  std::optional<TerminalInput> input;  // nothing for a sequence that is swallowed
};

Parsed incompleteSequence() { return {}; }

Parsed swallowed(std::size_t consumed) { return {true, consumed, std::nullopt}; }

Parsed keyOf(std::size_t consumed, Key key) {
  return {true, consumed, TerminalInput{TerminalInput::Kind::key, {}, 0, 0, key}};
}

Parsed scanKeyOf(std::size_t consumed, ScanCode code) { return keyOf(consumed, Key::scan(code)); }

// The key of a byte below 128 that is not Esc. Enter sends 13 in raw mode and
// Ctrl-J 10; both are Enter. Backspace sends 127 on most terminals.
Key asciiKey(char byte) {
  if (byte == '\n') return Key::typed(enterKey);
  if (byte == '\x7f') return Key::typed(backspaceKey);
  return Key::typed(byte);
}

// The numeric parameters of a control sequence ("1;5" gives 1, 5); an empty
// parameter is 0.
std::vector<int> numericParameters(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (const char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      numbers.back() = numbers.back() * 10 + (c - '0');
      if (numbers.back() > 100000) numbers.back() = 100000;
    }
  }
  return numbers;
}

// ESC [ n ~ : the VT220 editing and function keys.
std::optional<ScanCode> tildeKey(int number) {
  switch (number) {
    case 1: case 7: return ScanCode::home;
    case 2: return ScanCode::insert;
    case 3: return ScanCode::del;
    case 4: case 8: return ScanCode::end;
    case 5: return ScanCode::pageUp;
    case 6: return ScanCode::pageDown;
    case 11: return ScanCode::f1;
    case 12: return ScanCode::f2;
    case 13: return ScanCode::f3;
    case 14: return ScanCode::f4;
    case 15: return ScanCode::f5;
    case 17: return ScanCode::f6;
    case 18: return ScanCode::f7;
    case 19: return ScanCode::f8;
    case 20: return ScanCode::f9;
    case 21: return ScanCode::f10;
    default: return std::nullopt;
  }
}

// The keys whose sequence ends in a letter, after ESC [ or ESC O.
std::optional<ScanCode> letterKey(char final) {
  switch (final) {
    case 'A': return ScanCode::up;
    case 'B': return ScanCode::down;
    case 'C': return ScanCode::right;
    case 'D': return ScanCode::left;
    case 'H': return ScanCode::home;
    case 'F': return ScanCode::end;
    case 'P': return ScanCode::f1;
    case 'Q': return ScanCode::f2;
    case 'R': return ScanCode::f3;
    case 'S': return ScanCode::f4;
    default: return std::nullopt;
  }
}

// ESC [ … : a key, an answer to a query, or something swallowed.
Parsed controlSequence(std::string_view bytes) {
  // The Linux console sends F1 to F5 as ESC [ [ A … ESC [ [ E.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return incompleteSequence();
    const char letter = bytes[3];
    if (letter >= 'A' && letter <= 'E') {
      return scanKeyOf(4, static_cast<ScanCode>(static_cast<int>(ScanCode::f1) + (letter - 'A')));
    }
    return swallowed(4);
  }
  std::size_t end = 2;
  while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3f) ++end;
  if (end == bytes.size()) {
    return bytes.size() > longestControlSequence ? swallowed(2) : incompleteSequence();
  }
  const char final = bytes[end];
  const std::size_t consumed = end + 1;
  if (final < 0x40 || final > 0x7e) return swallowed(2);  // not a control sequence at all
  const std::string_view parameters = bytes.substr(2, end - 2);
  const bool privateAnswer = !parameters.empty() && parameters.front() == '?';

  if (final == 'c' && privateAnswer) {
    return {true, consumed,
            TerminalInput{TerminalInput::Kind::deviceAttributes, std::string(parameters), 0, 0, Key()}};
  }
  const std::vector<int> numbers = numericParameters(parameters);
  if (final == 't') {
    // ESC [ 6 ; height ; width t answers the question for the cell size.
    if (numbers.size() == 3 && numbers[0] == 6) {
      return {true, consumed,
              TerminalInput{TerminalInput::Kind::cellSize, "", numbers[2], numbers[1], Key()}};
    }
    return swallowed(consumed);
  }
  if (privateAnswer) return swallowed(consumed);
  if (final == '~') {
    if (const auto code = tildeKey(numbers[0])) return scanKeyOf(consumed, *code);
    return swallowed(consumed);
  }
  // ESC [ 1 ; 5 C (a modified cursor key) is the cursor key; a plain F3 reads
  // ESC [ R only with a modifier, ESC [ 1 ; 2 R.
  if (numbers[0] <= 1) {
    if (const auto code = letterKey(final)) return scanKeyOf(consumed, *code);
  }
  return swallowed(consumed);
}

// ESC O x: cursor keys in application mode, F1 to F4, the keypad Enter.
Parsed singleShiftSequence(std::string_view bytes) {
  if (bytes.size() < 3) return incompleteSequence();
  if (bytes[2] == 'M') return keyOf(3, Key::typed(enterKey));
  if (const auto code = letterKey(bytes[2])) return scanKeyOf(3, *code);
  return swallowed(3);
}

// ESC _ …, ESC P …, ESC ] …: a string ended by ESC \ or BEL. Only the answer
// of the graphics query (APC starting with G) is of use; the rest is swallowed.
Parsed stringSequence(std::string_view bytes) {
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    std::size_t terminatorLength = 0;
    if (bytes[i] == '\x07') {
      terminatorLength = 1;
    } else if (bytes[i] == escape) {
      if (i + 1 == bytes.size()) return incompleteSequence();
      if (bytes[i + 1] != '\\') return swallowed(i);  // cut off by a new sequence
      terminatorLength = 2;
    } else {
      continue;
    }
    const std::size_t consumed = i + terminatorLength;
    const std::string_view body = bytes.substr(2, i - 2);
    if (bytes[1] == '_' && !body.empty() && body.front() == 'G') {
      return {true, consumed,
              TerminalInput{TerminalInput::Kind::graphicsReply, std::string(body.substr(1)), 0, 0, Key()}};
    }
    return swallowed(consumed);
  }
  return bytes.size() > longestStringSequence ? swallowed(2) : incompleteSequence();
}

Parsed escapeSequence(std::string_view bytes) {
  if (bytes.size() < 2) return incompleteSequence();
  switch (bytes[1]) {
    case '[': return controlSequence(bytes);
    case 'O': return singleShiftSequence(bytes);
    case '_': case 'P': case ']': case '^': case 'X': return stringSequence(bytes);
    // Esc followed by anything else (another Esc, or a character typed with
    // Alt) is the Esc key; what follows is read on its own.
    default: return keyOf(1, Key::typed(escape));
  }
}

// A UTF-8 character: its code page 437 byte, or swallowed when it has none.
Parsed utf8Character(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  if (length == 1) return swallowed(1);  // a continuation byte without its lead
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return incompleteSequence();
    if ((static_cast<std::uint8_t>(bytes[i]) & 0xc0) != 0x80) return swallowed(i);
  }
  std::size_t position = 0;
  const auto codePoint = decodeUtf8(bytes.substr(0, length), position);
  if (!codePoint) return swallowed(length);
  const auto code = cp437FromCodePoint(*codePoint);
  if (!code || *code < 32) return swallowed(length);
  return keyOf(length, Key::typed(*code));
}

Parsed parseFront(std::string_view bytes) {
  const char first = bytes[0];
  if (first == escape) return escapeSequence(bytes);
  if (static_cast<std::uint8_t>(first) >= 0x80) return utf8Character(bytes);
  return keyOf(1, asciiKey(first));
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes) { buffer_.append(bytes); }

std::optional<TerminalInput> TerminalKeyDecoder::next() {
  if (!ready_.empty()) {
    TerminalInput input = std::move(ready_.front());
    ready_.pop_front();
    return input;
  }
  while (!buffer_.empty()) {
    Parsed parsed = parseFront(buffer_);
    if (!parsed.complete) return std::nullopt;
    buffer_.erase(0, parsed.consumed);
    if (parsed.input) return parsed.input;
  }
  return std::nullopt;
}

void TerminalKeyDecoder::flushIncomplete() {
  while (!buffer_.empty()) {
    Parsed parsed = parseFront(buffer_);
    if (parsed.complete) {
      buffer_.erase(0, parsed.consumed);
      if (parsed.input) ready_.push_back(std::move(*parsed.input));
    } else if (buffer_.front() == escape) {
      buffer_.erase(0, 1);
      ready_.push_back(TerminalInput{TerminalInput::Kind::key, {}, 0, 0, Key::typed(escape)});
    } else {
      buffer_.erase(0, 1);
    }
  }
}

}  // namespace lumaret
