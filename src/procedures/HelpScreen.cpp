#include "procedures/HelpScreen.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ScreenText.h"
#include "base/Version.h"
#include "console/Key.h"
#include "procedures/SeparatorLine.h"

namespace lumaret {
namespace {

// The key column of the rows; a longer key text pushes its row's text on.
constexpr int keyColumnWidth = 12;
// The menus' fixed label colour (light green) and the header's slot.
constexpr int keyColour = 10;

}  // namespace

bool isHelpKey(Key key) { return key == helpKey || key == Key::typed('?'); }

void showHelp(Session& session, std::string_view heading, std::span<const HelpRow> rows) {
  Console& console = session.console;
  const Console::ScreenState before = console.saveScreen();
  console.clearScreen();
  separatorLine(session);
  console.setColour(session.colours[ColourSlot::accent]);
  console.printText(Channel::screen, screenText("    Hilfe       "));
  console.printText(Channel::screen, programTitle(), LineEnd::yes);
  separatorLine(session);
  console.setColour(session.colours[ColourSlot::text]);
  console.printText(Channel::screen, screenText(heading), LineEnd::yes);
  const auto printRow = [&](const HelpRow& row) {
    std::string keys = "  " + screenText(row.keys);
    if (keys.size() < keyColumnWidth) keys.resize(keyColumnWidth, ' ');
    console.setColour(keyColour);
    console.printText(Channel::screen, keys + " ");
    console.setColour(session.colours[ColourSlot::text]);
    // A menu entry's text starts with the blank after its label.
    const std::string text = screenText(row.text);
    console.printText(Channel::screen, text.substr(std::min(text.find_first_not_of(' '), text.size())), LineEnd::yes);
  };
  for (const HelpRow& row : rows) printRow(row);
  printRow({"F1, ?", screenTextLater("diese Hilfe")});
  separatorLine(session);
  console.setColour(session.colours[ColourSlot::accent]);
  console.printText(Channel::screen, screenText("Zurück mit einer beliebigen Taste"), LineEnd::yes);
  static constexpr std::array<Key, 1> offered = {Key::typed(13)};
  (void)console.waitKey(offered);
  console.restoreScreen(before);
}

}  // namespace lumaret
