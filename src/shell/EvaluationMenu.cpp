#include "shell/EvaluationMenu.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "shell/C1Entry.h"
#include "graphs/FiguringScreen.h"
#include "graphs/InterceptGraph.h"
#include "graphs/LongitudinalGraph.h"
#include "graphs/TransverseGraph.h"
#include "graphs/WavefrontErrorGraph.h"
#include "graphs/WavefrontGraph.h"
#include "readings/MeasurementEntry.h"
#include "readings/ReadingCorrection.h"
#include "reports/PrintedReport.h"
#include "reports/ScreenReport.h"
#include "shell/KnifeEdgeScreen.h"
#include "shell/MenuScreen.h"
#include "base/ScreenText.h"
#include "procedures/InfoScreen.h"

namespace lumaret {
namespace {

// Entry "(8)": leaving the menu is done by the loop, which returns on it.
void returnToMainMenu(Session&) {}

constexpr std::array<MenuEntry, 10> entries = {{
    {"(1)", screenTextLater(" Bearbeiten, Daten ausgeben "), showTestReport},
    {"(2)", screenTextLater(" Messwerte eingeben"), enterMeasurements},
    {"(3)", screenTextLater(" Schnittweite / Beugungsgrenze"), showInterceptGraph},
    {"(4)", screenTextLater(" Längsaberration / Beugungsgrenze"), showLongitudinalGraph},
    {"(5)", screenTextLater(" Queraberration / Beugungsgrenze"), showTransverseGraph},
    {"(6)", screenTextLater(" Wellenfrontstörung"), showWavefrontErrorGraph},
    {"(7)", screenTextLater(" c1 eingeben"), enterC1},
    {"(8)", screenTextLater(" Menü 1"), returnToMainMenu},
    {"(9)", screenTextLater(" Drucken"), printTestReport},
    {screenTextLater("(Q)"), screenTextLater(" Beenden")},
}};
constexpr const MenuEntry* mainMenuEntry = &entries[7];

// The keys of the menu that it does not list: the keys that select one, its
// row of the help screen and what it runs.
struct UnlistedKey {
  std::array<Key, 3> keys;
  HelpRow help;
  void (*action)(Session&);
};

// The wavefront graph: the degree sign (code page 437 byte 248), and "^" and
// "`", which the key left of 1 types on German, US and UK keyboards without
// Shift. K (either case): the figuring screen. E (either case): the single
// readings of the test, one typed again. S (either case): the knife-edge view.
constexpr std::array<UnlistedKey, 4> unlistedKeys = {{
    {{Key::typed(248), Key::typed('^'), Key::typed('`')},
     {"°, ^, `", screenTextLater("Wellenfront und Referenzparabel")},
     showWavefrontGraph},
    {{Key::typed('K'), Key::typed('k')}, {"K", screenTextLater("Figur: Kegelschnitt, Korrektur, Abtrag")}, showFiguringScreen},
    {{Key::typed('E'), Key::typed('e')}, {"E", screenTextLater("einzelne Messwerte ansehen, einen korrigieren")}, correctReading},
    {{Key::typed('S'), Key::typed('s')}, {"S", screenTextLater("Schattenbild nach Foucault")}, showKnifeEdgeScreen},
}};

const UnlistedKey* unlistedKey(Key key) {
  if (key.none()) return nullptr;
  for (const UnlistedKey& unlisted : unlistedKeys) {
    if (std::find(unlisted.keys.begin(), unlisted.keys.end(), key) != unlisted.keys.end()) return &unlisted;
  }
  return nullptr;
}

// Its keys for a device with keys of its own: the digits, Q, and the first key
// of each unlisted one.
std::vector<Key> offeredKeys() {
  std::vector<Key> more = {Key::typed('q')};
  for (const UnlistedKey& key : unlistedKeys) more.push_back(key.keys.front());
  return menuKeys(entries, more);
}

std::vector<HelpRow> helpRows() {
  std::vector<HelpRow> unlisted;
  for (const UnlistedKey& key : unlistedKeys) unlisted.push_back(key.help);
  return menuHelpRows(entries, unlisted);
}

}  // namespace

void runEvaluationMenu(Session& session) {
  Console& console = session.console;
  for (;;) {
    drawMenu(session, screenTextLater("    Menü 2      "), entries, {session.colours[ColourSlot::text], session.colours[ColourSlot::keyLabel], session.colours[ColourSlot::text]});
    static const std::vector<Key> offered = offeredKeys();
    const Key key = console.waitKey(offered);
    if (isHelpKey(key)) {
      showHelp(session, screenTextLater("Die Tasten von Menü 2:"), helpRows());
      continue;
    }
    if (key.isLetter('Q')) {
      // Not answered with J: the info screen has been shown; the main menu follows.
      quitConfirmation(session);
      return;
    }
    if (const UnlistedKey* unlisted = unlistedKey(key)) unlisted->action(session);
    const MenuEntry* entry = selectedEntry(key, entries);
    if (entry == mainMenuEntry) return;
    if (entry != nullptr) entry->action(session);
  }
}

}  // namespace lumaret
