#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/Key.h"

namespace lumaret {

// A key script that cannot be read; the message names the problem and where it
// is ("line 2, column 7: unknown key {FOO}").
class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns a key script (UTF-8) into the keys it stands for. Every character is
// one key, typing its code page 437 byte; a line break ("\n", "\r\n" or "\r")
// is Enter (13). In braces: {UP} {DOWN} {LEFT} {RIGHT} {HOME} {END} {PGUP}
// {PGDN} {INS} {DEL} {F1} … {F10} are the keys of those scan codes, {ESC} 27, {BS} 8, {TAB} 9, {ENTER} 13, {#NNN} the byte NNN
// (0 to 255); names may be written in any case. "{{" is a literal "{". A byte
// order mark at the very start is skipped; a zero byte is not text (write
// {#0}). Throws KeyScriptError.
std::deque<Key> parseKeyScript(std::string_view utf8);

// A key script read as a stream, a bounded part at a time, so that a script
// of any length (or one that never ends, a pipe) takes no more memory than
// that part and its keys.
class KeyScriptReader {
 public:
  // How much of the script is read at a time.
  static constexpr std::size_t chunkBytes = 64 * 1024;

  // Reads from `fd`, which the reader owns (standard input is left open).
  explicit KeyScriptReader(int fd);
  ~KeyScriptReader();
  KeyScriptReader(const KeyScriptReader&) = delete;
  KeyScriptReader& operator=(const KeyScriptReader&) = delete;

  // Reads until the first keys are there or the script has ended, so that a
  // script wrong at its start is refused before the program starts. Throws
  // KeyScriptError.
  void prefetch();
  // The next key; nothing at the end of the script, or when a signal
  // interrupted the wait for more (the caller looks why). Blocks while a pipe
  // brings nothing. Throws KeyScriptError for what the rest of it holds.
  std::optional<Key> next();

 private:
  struct Parser;
  bool fill();  // reads and parses one part; false at the end or when interrupted

  int fd_;
  bool atEnd_ = false;
  // The bytes of one read, kept for the next and never zeroed (new without
  // an initialiser, as the web build's library lacks
  // make_unique_for_overwrite): a short script touches only what it fills.
  std::unique_ptr<char[]> chunk_{new char[chunkBytes]};
  std::unique_ptr<Parser> parser_;
  std::deque<Key> keys_;
};

}  // namespace lumaret
