/*
 * Shows the keys of a screen on a page of its own and then puts the covered screen back. The help
 * of a line entry is built from row tables fixed at compile time and goes through the same display
 * routine that other screens call with their own rows. Texts stay in UTF-8 until they are printed,
 * so column widths are measured only after the conversion.
 */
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

// The rows of a line entry's help: what it takes, its Enter, then the
// editing keys every line entry has (Console::LineEditor).
constexpr std::array<HelpRow, 7> lineEntryRows(HelpRow takes, HelpRow enter) {
  // Two rows from the caller and five shared editing rows fill the array of 7; another shared row
  // needs a larger size here and in both tables below.
  return {{
      takes,
      enter,
      {screenTextLater("Rücktaste"), screenTextLater("Zeichen vor dem Cursor löschen")},
      {screenTextLater("Entf"), screenTextLater("Zeichen am Cursor löschen")},
      {"Esc", screenTextLater("die ganze Zeile löschen")},
      {"← →", screenTextLater("Cursor bewegen")},
      {screenTextLater("Pos1, Ende"), screenTextLater("an den Anfang, ans Ende")},
  }};
}

}  // namespace

bool isHelpKey(Key key) { return key == helpKey || key == Key::typed('?'); }

void showHelp(Session& session, std::string_view heading, std::span<const HelpRow> rows,
              std::string_view helpKeys) {
  Console& console = session.console;
  // Must come before the clear: the restore at the end takes the covered screen from this copy.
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
    // Counted on the converted text, since an umlaut takes two bytes in UTF-8. "Enter" with its
    // two leading blanks has 7 characters and is padded to 12; the blank printed after it puts the
    // text at column 14.
    if (keys.size() < keyColumnWidth) keys.resize(keyColumnWidth, ' ');
    console.setColour(keyColour);
    console.printText(Channel::screen, keys + " ");
    console.setColour(session.colours[ColourSlot::text]);
    // A menu entry's text starts with the blank after its label.
    const std::string text = screenText(row.text);
    // For an empty or all-blank text the search gives npos; the minimum turns it into the text's
    // length, so substr returns an empty string instead of throwing.
    console.printText(Channel::screen, text.substr(std::min(text.find_first_not_of(' '), text.size())), LineEnd::yes);
  };
  for (const HelpRow& row : rows) printRow(row);
  printRow({helpKeys, screenTextLater("diese Hilfe")});
  separatorLine(session);
  console.setColour(session.colours[ColourSlot::accent]);
  console.printText(Channel::screen, screenText("Zurück mit einer beliebigen Taste"), LineEnd::yes);
  // Only Enter is offered, but the result is dropped, so whichever key arrives closes the help.
  static constexpr std::array<Key, 1> offered = {Key::typed(13)};
  (void)console.waitKey(offered);
  console.restoreScreen(before);
}

void showLineEntryHelp(Session& session, InputKind kind) {
  // Static, because showHelp receives only a view of the rows and they need no rebuilding on each
  // call.
  static constexpr std::array<HelpRow, 7> number = lineEntryRows(
      {"0-9 . - E", screenTextLater("eine Zahl wie 12.5, -3 oder 1.5E2")},
      {"Enter", screenTextLater("Eingabe abschließen (leer: 0)")});
  static constexpr std::array<HelpRow, 7> text = lineEntryRows(
      {screenTextLater("Text"), screenTextLater("ein Komma nur zwischen \" \"")},
      {"Enter", screenTextLater("Eingabe abschließen (leer: kein Text)")});
  if (kind == InputKind::number) {
    showHelp(session, screenTextLater("Die Tasten der Zahleneingabe:"), number, "F1, ?");
  } else {
    showHelp(session, screenTextLater("Die Tasten der Texteingabe:"), text, "F1");
  }
}

}  // namespace lumaret
