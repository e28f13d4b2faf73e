/*
 * Translates browser key reports into the program's keys and back. Both directions search
 * namedKeys first and then fall back to a single code page 437 character, so a new table entry
 * takes effect both ways. An empty Key or an empty string says there is no counterpart.
 */
#include "console/devices/WebKeys.h"

#include <array>
#include <cstdint>
#include <optional>

#include "base/Cp437.h"
#include "console/Device.h"

namespace lumaret {
namespace {

struct NamedKey {
  std::string_view name;
  char code;  // the control character; 0 for a scan-code key
  ScanCode scan;
};

// Fills the scan column of keys that have a control character; it is not read for them.
constexpr ScanCode none{};

constexpr std::array<NamedKey, 24> namedKeys = {{
    {"Enter", 13, none},
    {"Backspace", 8, none},
    {"Escape", 27, none},
    {"Tab", 9, none},
    {"ArrowUp", 0, ScanCode::up},
    {"ArrowDown", 0, ScanCode::down},
    {"ArrowLeft", 0, ScanCode::left},
    {"ArrowRight", 0, ScanCode::right},
    {"Home", 0, ScanCode::home},
    {"End", 0, ScanCode::end},
    {"PageUp", 0, ScanCode::pageUp},
    {"PageDown", 0, ScanCode::pageDown},
    {"Insert", 0, ScanCode::insert},
    {"Delete", 0, ScanCode::del},
    {"F1", 0, ScanCode::f1},
    {"F2", 0, ScanCode::f2},
    {"F3", 0, ScanCode::f3},
    {"F4", 0, ScanCode::f4},
    {"F5", 0, ScanCode::f5},
    {"F6", 0, ScanCode::f6},
    {"F7", 0, ScanCode::f7},
    {"F8", 0, ScanCode::f8},
    {"F9", 0, ScanCode::f9},
    {"F10", 0, ScanCode::f10},
}};

}  // namespace

Key keyOfBrowserKey(const BrowserKey& key) {
  // Control without Alt, and Meta, are the browser's and the system's
  // shortcuts (reload, copy, close the tab).
  if (key.meta || (key.control && !key.alt)) return Key();
  for (const NamedKey& named : namedKeys) {
    if (named.name != key.key) continue;
    // Control gets this far only together with Alt. Named keys take neither, so Alt+F4 gives no
    // key.
    if (key.control || key.alt) return Key();
    return named.code != 0 ? Key::typed(named.code) : Key::scan(named.scan);
  }
  // One character, after the layout: its code page 437 byte.
  std::size_t pos = 0;
  const std::optional<char32_t> codePoint = decodeUtf8(key.key, pos);
  // The character must fill the whole name: "F11" decodes as "F" with pos at 1 of 3 and is
  // refused.
  if (!codePoint || pos != key.key.size() || *codePoint < 32 || *codePoint == 127) return Key();
  const std::optional<std::uint8_t> code = cp437FromCodePoint(*codePoint);
  if (!code) return Key();
  return Key::typed(*code);
}

std::string browserKeyName(Key key) {
  for (const NamedKey& named : namedKeys) {
    if (named.code != 0 ? key == Key::typed(named.code) : key.is(named.scan)) return std::string(named.name);
  }
  const auto code = static_cast<std::uint8_t>(key.character());
  // The table has already answered for 8, 9, 13 and 27, so the codes below 32 that arrive here
  // have no name.
  if (!key.types() || code < 32 || code == 127) return {};
  std::string name;
  appendUtf8(name, codePointFromCp437(code));
  return name;
}

}  // namespace lumaret
