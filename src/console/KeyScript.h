#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumaret {

// A key script that cannot be read; the message names the problem and where it
// is ("line 2, column 7: unknown key {FOO}").
class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns a key script (UTF-8) into the keys it stands for, each a key text as
// pollKey gives it. Every character is one key, its code page 437 byte; a line
// break ("\n", "\r\n" or "\r") is Enter (13). In braces: {UP} {DOWN} {LEFT}
// {RIGHT} {HOME} {END} {PGUP} {PGDN} {INS} {DEL} {F1} … {F10} are 0 followed
// by the scan code, {ESC} 27, {BS} 8, {TAB} 9, {ENTER} 13, {#NNN} the byte NNN
// (0 to 255); names may be written in any case. "{{" is a literal "{". A byte
// order mark at the very start is skipped. Throws KeyScriptError.
std::deque<std::string> parseKeyScript(std::string_view utf8);

}  // namespace lumaret
