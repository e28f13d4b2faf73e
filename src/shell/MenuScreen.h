#pragma once

#include <span>
#include <string_view>

#include <vector>

#include "console/Key.h"
#include "procedures/HelpScreen.h"
#include "procedures/Session.h"

namespace lumaret {

// One row of a menu: its key label, its text (German UTF-8 source literals,
// printed in the screen language) and, for the digit entries, what it runs.
struct MenuEntry {
  std::string_view label;
  std::string_view text;
  void (*action)(Session&) = nullptr;
};

struct MenuColours {
  int header;
  int label;
  int text;
};

// Draws a menu from the top of a cleared screen: separator line, the header
// "<title>Lumaret 7.42", separator line, one row per entry (label, text, line
// end), separator line; leaves the text colour set and the cursor on the row
// below. Installs the error exit first, as every menu pass does.
void drawMenu(Session& session, std::string_view title, std::span<const MenuEntry> entries,
              MenuColours colours);

// The help rows of a menu: each entry's label and text, then `unlisted`.
std::vector<HelpRow> menuHelpRows(std::span<const MenuEntry> entries, std::span<const HelpRow> unlisted);

// The keys a menu offers a device with keys of its own: the digit of each
// entry that selectedEntry selects, then `more` (Q, the unlisted keys), then F1.
std::vector<Key> menuKeys(std::span<const MenuEntry> entries, std::span<const Key> more);

// The entry a menu key selects: the digit 1 to 9 typed, counted from 1 over
// `entries`; null for every other key.
const MenuEntry* selectedEntry(Key key, std::span<const MenuEntry> entries);

}  // namespace lumaret
