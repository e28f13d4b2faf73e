#pragma once

#include <span>
#include <string_view>

#include "console/Key.h"
#include "procedures/Session.h"

namespace lumaret {

// One row of a help screen: the keys (or the key label of a menu entry) and
// what they do, both German UTF-8 texts for screenText.
struct HelpRow {
  std::string_view keys;
  std::string_view text;
};

// F1, and "?" where the screen takes no line entry: the keys of that screen.
bool isHelpKey(Key key);
// F1, as a screen offers it among its keys (Console::waitKey).
inline constexpr Key helpKey = Key::scan(ScanCode::f1);

// The help screen over the screen in force: a heading naming the screen
// ("Die Tasten von Menü 1:"), its keys, the unlisted ones included, and
// `helpKeys` ("F1, ?", or "F1" where "?" is input) for the help itself,
// between separator lines in the menus' colours. Any key returns to the screen
// exactly as it was (its pixels, cursor and colour); Q there is no quit, only
// a way back.
void showHelp(Session& session, std::string_view heading, std::span<const HelpRow> rows,
              std::string_view helpKeys = "F1, ?");

// The help of a line entry of `kind` (number or text): what it takes and its
// editing keys. Console::onLineEntryHelp calls it for F1 (and "?" in a
// number entry, where "?" is no input).
void showLineEntryHelp(Session& session, InputKind kind);

}  // namespace lumaret
