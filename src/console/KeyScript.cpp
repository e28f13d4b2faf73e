/*
 * Turns UTF-8 script text into keys, from one whole string or from a descriptor read in chunks.
 * Both ways feed a parser that consumes complete characters, keeps an unfinished tail for the next
 * feed, and throws KeyScriptError with line and column on bad input. The reader queues parsed keys
 * and reads again only once the queue is empty, so an error in a later chunk surfaces after the
 * earlier keys are taken.
 */
#include "console/KeyScript.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/Cp437.h"
#include "console/EndSignals.h"

namespace lumaret {
namespace {

constexpr char enterKey = 13;

struct NamedKey {
  std::string_view name;
  Key key;
};

// Names are stored in capitals because keyOfName raises its input to capitals before comparing.
const std::array<NamedKey, 24>& namedKeys() {
  static const std::array<NamedKey, 24> keys = {{
      {"UP", Key::scan(ScanCode::up)},         {"DOWN", Key::scan(ScanCode::down)},
      {"LEFT", Key::scan(ScanCode::left)},     {"RIGHT", Key::scan(ScanCode::right)},
      {"HOME", Key::scan(ScanCode::home)},     {"END", Key::scan(ScanCode::end)},
      {"PGUP", Key::scan(ScanCode::pageUp)},   {"PGDN", Key::scan(ScanCode::pageDown)},
      {"INS", Key::scan(ScanCode::insert)},    {"DEL", Key::scan(ScanCode::del)},
      {"F1", Key::scan(ScanCode::f1)},         {"F2", Key::scan(ScanCode::f2)},
      {"F3", Key::scan(ScanCode::f3)},         {"F4", Key::scan(ScanCode::f4)},
      {"F5", Key::scan(ScanCode::f5)},         {"F6", Key::scan(ScanCode::f6)},
      {"F7", Key::scan(ScanCode::f7)},         {"F8", Key::scan(ScanCode::f8)},
      {"F9", Key::scan(ScanCode::f9)},         {"F10", Key::scan(ScanCode::f10)},
      {"ESC", Key::typed('\x1b')},           {"BS", Key::typed('\b')},
      {"TAB", Key::typed('\t')},             {"ENTER", Key::typed(enterKey)},
  }};
  return keys;
}

// The longest "{NAME}" looked for before the "}" counts as missing.
constexpr std::size_t longestBraced = 40;

// Turns script text into keys as it arrives, keeping the line and column of
// the character being read for error messages. Text may end anywhere; what is
// incomplete (a line break "\r" that may be "\r\n", a UTF-8 sequence, a "{…}")
// waits for more unless the script has ended.
class ScriptParser {
 public:
  void feed(std::string_view bytes) { text_.append(bytes); }

  // Appends the keys of every complete character to `keys`; `final`: the text
  // has ended, nothing more comes.
  void parse(std::deque<Key>& keys, bool final) {
    if (!bomChecked_) {
      // Fewer than three bytes that could still begin the byte order mark, even none at all, leave
      // the question open until the next feed.
      if (!final && text_.size() < 3 && std::string_view(bom).starts_with(text_)) return;
      if (std::string_view(text_).starts_with(bom)) pos_ = 3;
      bomChecked_ = true;
    }
    while (pos_ < text_.size()) {
      const std::size_t left = text_.size() - pos_;
      const char c = text_[pos_];
      if (c == '\r' || c == '\n') {
        // Taking a final "\r" now would give a second Enter if the next chunk began with "\n".
        if (c == '\r' && left == 1 && !final) break;
        pos_ += (c == '\r' && left >= 2 && text_[pos_ + 1] == '\n') ? 2 : 1;
        keys.push_back(Key::typed(enterKey));
        ++line_;
        column_ = 1;
      } else if (c == '{') {
        if (!braced(keys, final)) break;
      } else if (!plainCharacter(keys, final)) {
        break;
      }
    }
    // Dropping the consumed bytes leaves the unfinished tail at the front, where the next feed
    // appends to it.
    text_.erase(0, pos_);
    pos_ = 0;
  }

 private:
  static constexpr std::string_view bom = "\xEF\xBB\xBF";

  [[noreturn]] void fail(const std::string& problem) const {
    throw KeyScriptError("line " + std::to_string(line_) + ", column " +
                         std::to_string(column_) + ": " + problem);
  }

  bool plainCharacter(std::deque<Key>& keys, bool final) {
    std::size_t next = pos_;
    const std::optional<char32_t> codePoint = decodeUtf8(text_, next);
    if (!codePoint) {
      // A UTF-8 sequence has at most four bytes, so with fewer left it may just be cut: E2 82
      // waits for its AC. With four at hand, the failure is real.
      if (!final && text_.size() - pos_ < 4) return false;  // the rest may follow
      fail("malformed UTF-8");
    }
    if (*codePoint == 0) fail("a zero byte is no key (write {#0})");
    const std::optional<std::uint8_t> byte = cp437FromCodePoint(*codePoint);
    if (!byte) {
      fail("the character \"" + std::string(text_.substr(pos_, next - pos_)) +
           "\" is not in code page 437");
    }
    pos_ = next;
    // Columns count characters, not bytes: a two-byte "é" moves the column by one.
    ++column_;
    keys.push_back(Key::typed(static_cast<char>(*byte)));
    return true;
  }

  // Returns false, with nothing consumed, while the closing "}" or a second "{" may still arrive.
  bool braced(std::deque<Key>& keys, bool final) {
    const std::string_view rest = std::string_view(text_).substr(pos_);
    if (rest.size() < 2 && !final) return false;
    if (rest.starts_with("{{")) {
      pos_ += 2;
      column_ += 2;
      keys.push_back(Key::typed('{'));
      return true;
    }
    const std::size_t close = rest.find('}');
    const std::size_t lineEnd = rest.find_first_of("\r\n");
    if (close == std::string_view::npos && lineEnd == std::string_view::npos && !final &&
        rest.size() < longestBraced) {
      return false;
    }
    // Without a line break lineEnd is npos, the largest value, so the second test cannot fail. The
    // last allowed position for "}" is 39, which leaves 38 bytes for the name.
    if (close == std::string_view::npos || close > lineEnd || close >= longestBraced) {
      fail("\"{\" without \"}\"");
    }
    // The name is looked up before the position moves, so an error points at the "{". For "{F1}"
    // close is 3: the name is two bytes long and four are consumed.
    keys.push_back(keyOfName(rest.substr(1, close - 1)));
    column_ += static_cast<int>(close + 1);
    pos_ += close + 1;
    return true;
  }

  Key keyOfName(std::string_view name) const {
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

  // Takes one to three decimal digits, leading zeros included. The length limit keeps value at 999
  // or less before the range test, and bad() always throws, so no check falls through.
  Key numberedByte(std::string_view digits) const {
    const auto bad = [&] { fail("{#" + std::string(digits) + "} is not a byte 0 to 255"); };
    if (digits.empty() || digits.size() > 3) bad();
    int value = 0;
    for (char digit : digits) {
      if (digit < '0' || digit > '9') bad();
      value = value * 10 + (digit - '0');
    }
    if (value > 255) bad();
    return Key::typed(value);
  }

  std::string text_;
  std::size_t pos_ = 0;
  bool bomChecked_ = false;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

// Passing true for `final` makes an unfinished "{" or UTF-8 sequence at the end an error instead
// of a wait.
std::deque<Key> parseKeyScript(std::string_view utf8) {
  ScriptParser parser;
  parser.feed(utf8);
  std::deque<Key> keys;
  parser.parse(keys, true);
  return keys;
}

struct KeyScriptReader::Parser : ScriptParser {};

KeyScriptReader::KeyScriptReader(int fd) : fd_(fd), parser_(std::make_unique<Parser>()) {}

KeyScriptReader::~KeyScriptReader() {
  // The reader owns its descriptor, but the standard streams 0 to 2 stay open for the rest of the
  // process.
  if (fd_ > STDERR_FILENO) ::close(fd_);
}

// Loops because a chunk may complete no key, such as one ending inside "{PGUP"; an interrupted
// read stops it too.
void KeyScriptReader::prefetch() {
  while (keys_.empty() && !atEnd_ && fill()) {
  }
}

// False means either the end or an interruption; atEnd_ tells them apart.
bool KeyScriptReader::fill() {
  ssize_t count = 0;
  do {
    count = ::read(fd_, chunk_.get(), chunkBytes);
  } while (count < 0 && errno == EINTR && pendingEndSignal() == 0);
  if (count < 0) {
    if (errno == EINTR) return false;  // an ending signal: the console ends
    throw KeyScriptError(std::string("cannot be read: ") + std::strerror(errno));
  }
  atEnd_ = count == 0;
  parser_->feed(std::string_view(chunk_.get(), static_cast<std::size_t>(count)));
  // At the end of the input the feed is empty, yet this call still settles the tail: a waiting
  // "\r" becomes Enter.
  parser_->parse(keys_, atEnd_);
  return !atEnd_;
}

// An empty result means the script has ended or an ending signal broke the read.
std::optional<Key> KeyScriptReader::next() {
  while (keys_.empty() && !atEnd_) {
    if (!fill() && !atEnd_) break;  // interrupted
  }
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace lumaret
