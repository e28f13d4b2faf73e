/*
 * Draws a menu table and maps keys to its entries for the menus that use it. Offered keys, help
 * rows and selection come from the same table, with the digit given by an entry's position and not
 * by its label.
 */
#include "shell/MenuScreen.h"
#include "base/Version.h"

#include <string>

#include "base/ScreenText.h"
#include "procedures/SeparatorLine.h"

namespace lumaret {

void drawMenu(Session& session, std::string_view title, std::span<const MenuEntry> entries,
              MenuColours colours) {
  Console& console = session.console;
  console.clearScreen();
  console.onError();
  separatorLine(session);
  console.setColour(colours.header);
  console.printText(Channel::screen, screenText(title));
  console.printText(Channel::screen, programTitle(), LineEnd::yes);
  separatorLine(session);
  for (const MenuEntry& entry : entries) {
    console.setColour(colours.label);
    console.printText(Channel::screen, screenText(entry.label));
    console.setColour(colours.text);
    console.printText(Channel::screen, screenText(entry.text), LineEnd::yes);
  }
  separatorLine(session);
  console.setColour(colours.text);
}

std::vector<HelpRow> menuHelpRows(std::span<const MenuEntry> entries, std::span<const HelpRow> unlisted) {
  std::vector<HelpRow> rows;
  for (const MenuEntry& entry : entries) rows.push_back({entry.label, entry.text});
  rows.insert(rows.end(), unlisted.begin(), unlisted.end());
  return rows;
}

std::vector<Key> menuKeys(std::span<const MenuEntry> entries, std::span<const Key> more) {
  std::vector<Key> keys;
  // Stops after nine entries because a key is a single digit. An entry without an action is left
  // out but still uses up its position, just as selectedEntry counts it.
  for (std::size_t index = 0; index < entries.size() && index < 9; ++index) {
    if (entries[index].action != nullptr) keys.push_back(Key::typed(static_cast<char>('1' + index)));
  }
  keys.insert(keys.end(), more.begin(), more.end());
  keys.push_back(helpKey);
  return keys;
}

const MenuEntry* selectedEntry(Key key, std::span<const MenuEntry> entries) {
  const char digit = key.character();
  // Checked before the subtraction, which would otherwise give a meaningless index. The digit 3
  // gives index 2; a digit beyond the table or one whose entry has no action gives null, so
  // callers may run the action of a non-null result unchecked.
  if (digit < '1' || digit > '9') return nullptr;
  const auto index = static_cast<std::size_t>(digit - '1');
  return index < entries.size() && entries[index].action != nullptr ? &entries[index] : nullptr;
}

}  // namespace lumaret
