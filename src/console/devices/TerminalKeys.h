#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/Key.h"

namespace lumaret {

// One thing the terminal sent: a key, or the answer to one of the queries the
// terminal device asks at start-up.
struct TerminalInput {
  enum class Kind {
    key,               // `key` is the key
    deviceAttributes,  // the answer to ESC [ c; `text` holds its parameters, "?62;4;22"
    graphicsReply,     // an ESC _ G … ESC \ answer; `text` holds what follows the G
    cellSize,          // the answer to ESC [ 16 t: one cell in pixels
  };
  Kind kind = Kind::key;
  std::string text;
  int cellWidth = 0;
  int cellHeight = 0;
  Key key;
};

// Turns the bytes a terminal in raw mode sends into keys. UTF-8 characters
// become their code page 437 byte (characters the code page lacks are
// dropped); the escape sequences of the cursor keys, Home, End, PgUp, PgDn,
// Ins, Del and F1 to F10, in their xterm, VT220 and Linux console forms, become
// the keys of their PC scan codes, with any modifier ignored. Enter is 13 and
// Backspace 8, as on the PC. Sequences of no key the program knows are
// swallowed whole. Bytes may arrive in pieces: a sequence cut short waits for
// the rest, and when no more comes within the escape timeout the caller calls
// flushIncomplete, which takes a lone Esc as the key 27.
class TerminalKeyDecoder {
 public:
  // Appends bytes read from the terminal.
  void feed(std::string_view bytes);

  // The next complete input, or nothing when the bytes left are none or only
  // the beginning of a sequence.
  std::optional<TerminalInput> next();

  // True when bytes are waiting that may be the start of a longer sequence.
  bool incomplete() const { return ready_.empty() && !buffer_.empty(); }

  // No more bytes came in time: an Esc that starts the waiting bytes is the
  // key 27 and the bytes after it are read as keys of their own; a cut UTF-8
  // character is dropped.
  void flushIncomplete();

 private:
  std::string buffer_;               // bytes not yet read as an input
  std::deque<TerminalInput> ready_;  // inputs read by flushIncomplete, not yet taken
};

}  // namespace lumaret
