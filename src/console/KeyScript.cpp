#include "console/KeyScript.h"

#include <array>
#include <optional>
#include <utility>

#include "base/Cp437.h"
#include "console/Device.h"

namespace lumaret {
namespace {

constexpr char enterKey = 13;

struct NamedKey {
  std::string_view name;
  std::string key;
};

const std::array<NamedKey, 24>& namedKeys() {
  static const std::array<NamedKey, 24> keys = {{
      {"UP", scanKey(ScanCode::up)},         {"DOWN", scanKey(ScanCode::down)},
      {"LEFT", scanKey(ScanCode::left)},     {"RIGHT", scanKey(ScanCode::right)},
      {"HOME", scanKey(ScanCode::home)},     {"END", scanKey(ScanCode::end)},
      {"PGUP", scanKey(ScanCode::pageUp)},   {"PGDN", scanKey(ScanCode::pageDown)},
      {"INS", scanKey(ScanCode::insert)},    {"DEL", scanKey(ScanCode::del)},
      {"F1", scanKey(ScanCode::f1)},         {"F2", scanKey(ScanCode::f2)},
      {"F3", scanKey(ScanCode::f3)},         {"F4", scanKey(ScanCode::f4)},
      {"F5", scanKey(ScanCode::f5)},         {"F6", scanKey(ScanCode::f6)},
      {"F7", scanKey(ScanCode::f7)},         {"F8", scanKey(ScanCode::f8)},
      {"F9", scanKey(ScanCode::f9)},         {"F10", scanKey(ScanCode::f10)},
      {"ESC", std::string(1, '\x1b')},       {"BS", std::string(1, '\b')},
      {"TAB", std::string(1, '\t')},         {"ENTER", std::string(1, enterKey)},
  }};
  return keys;
}

// Walks the script character by character, keeping the line and column of the
// character being read for error messages.
class ScriptReader {
 public:
  explicit ScriptReader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  std::deque<std::string> keys() {
    std::deque<std::string> keys;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\r' || c == '\n') {
        pos_ += (c == '\r' && text_.substr(pos_, 2) == "\r\n") ? 2 : 1;
        keys.emplace_back(1, enterKey);
        ++line_;
        column_ = 1;
      } else if (c == '{') {
        keys.push_back(braced());
      } else {
        keys.push_back(plainCharacter());
      }
    }
    return keys;
  }

 private:
  [[noreturn]] void fail(const std::string& problem) const {
    throw KeyScriptError("line " + std::to_string(line_) + ", column " +
                         std::to_string(column_) + ": " + problem);
  }

  std::string plainCharacter() {
    std::size_t next = pos_;
    const std::optional<char32_t> codePoint = decodeUtf8(text_, next);
    if (!codePoint) fail("malformed UTF-8");
    const std::optional<std::uint8_t> byte = cp437FromCodePoint(*codePoint);
    if (!byte) {
      fail("the character \"" + std::string(text_.substr(pos_, next - pos_)) +
           "\" is not in code page 437");
    }
    pos_ = next;
    ++column_;
    return std::string(1, static_cast<char>(*byte));
  }

  std::string braced() {
    if (text_.substr(pos_, 2) == "{{") {
      pos_ += 2;
      column_ += 2;
      return "{";
    }
    const std::size_t close = text_.find('}', pos_);
    const std::size_t lineEnd = text_.find_first_of("\r\n", pos_);
    if (close == std::string_view::npos || close > lineEnd) fail("\"{\" without \"}\"");
    const std::string_view name = text_.substr(pos_ + 1, close - pos_ - 1);
    std::string key = keyOfName(name);
    column_ += static_cast<int>(close - pos_ + 1);
    pos_ = close + 1;
    return key;
  }

  std::string keyOfName(std::string_view name) const {
    if (!name.empty() && name.front() == '#') return numberedByte(name.substr(1));
    std::string upper(name);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    for (const NamedKey& named : namedKeys()) {
      if (named.name == upper) return named.key;
    }
    fail("unknown key {" + std::string(name) + "}");
  }

  std::string numberedByte(std::string_view digits) const {
    const auto bad = [&] { fail("{#" + std::string(digits) + "} is not a byte 0 to 255"); };
    if (digits.empty() || digits.size() > 3) bad();
    int value = 0;
    for (char digit : digits) {
      if (digit < '0' || digit > '9') bad();
      value = value * 10 + (digit - '0');
    }
    if (value > 255) bad();
    return std::string(1, static_cast<char>(value));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

std::deque<std::string> parseKeyScript(std::string_view utf8) {
  return ScriptReader(utf8).keys();
}

}  // namespace lumaret
