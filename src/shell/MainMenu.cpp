/*
 * Runs the top-level loop of the program: draw the menu, wait for a key, run what it selects, draw
 * again. The table of entries drives all of it, since the drawing, the offered keys, the help rows
 * and the selection are derived from it. Actions return here when done.
 */
#include "shell/MainMenu.h"

#include <array>
#include <string>
#include <vector>

#include "shell/DataDirectory.h"
#include "shell/EvaluationMenu.h"
#include "shell/MenuScreen.h"
#include "base/ScreenText.h"
#include "readings/DataEntry.h"
#include "readings/TestDataFile.h"
#include "procedures/InfoScreen.h"

namespace lumaret {
namespace {

// The key labels of the main menu are always light green, not a colour slot.
constexpr int labelColour = 10;

// The position in the table decides the digit, so the order must match the labels. The last entry
// has no action: typing 7 selects nothing, and Q is handled in the loop.
constexpr std::array<MenuEntry, 7> entries = {{
    {"(1)", screenTextLater(" Daten einlesen"), loadTestData},
    {"(2)", screenTextLater(" Daten eingeben "), enterTestData},
    {"(3)", screenTextLater(" Daten speichern"), saveTestData},
    {"(4)", screenTextLater(" Files"), showFileList},
    {"(5)", screenTextLater(" Directory wechseln"), changeDataDirectory},
    {"(6)", screenTextLater(" Menü 2: Ausgabe"), runEvaluationMenu},
    {screenTextLater("(Q)"), screenTextLater(" Beenden")},
}};

}  // namespace

void runMainMenu(Session& session) {
  Console& console = session.console;
  for (;;) {
    drawMenu(session, screenTextLater("    Menü 1      "), entries, {session.colours[ColourSlot::accent], labelColour, session.colours[ColourSlot::accent]});
    static const std::vector<Key> offered = menuKeys(entries, std::array{Key::typed('q')});
    const Key key = console.waitKey(offered);
    if (isHelpKey(key)) {
      showHelp(session, screenTextLater("Die Tasten von Menü 1:"), menuHelpRows(entries, {}));
      continue;
    }
    if (key.isLetter('Q')) {
      // Returns only when the answer is not J, after the info screen.
      quitConfirmation(session);
      continue;
    }
    // A key that selects nothing gives null, and the menu is simply drawn again.
    if (const MenuEntry* entry = selectedEntry(key, entries)) entry->action(session);
  }
}

}  // namespace lumaret
