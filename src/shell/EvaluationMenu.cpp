#include "shell/EvaluationMenu.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "shell/C1Entry.h"
#include "graphs/FiguringScreen.h"
#include "graphs/InterceptGraph.h"
#include "graphs/LongitudinalGraph.h"
#include "graphs/TransverseGraph.h"
#include "graphs/WavefrontErrorGraph.h"
#include "graphs/WavefrontGraph.h"
#include "readings/MeasurementEntry.h"
#include "reports/PrintedReport.h"
#include "reports/ScreenReport.h"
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

// The unlisted keys of the wavefront graph: the degree sign (code page 437
// byte 248), and "^" and "`", which the key left of 1 types on German, US and
// UK keyboards without Shift.
constexpr Key wavefrontGraphKeys[] = {Key::typed(248), Key::typed('^'), Key::typed('`')};
// The unlisted key of the figuring screen, in either case.
constexpr char figuringScreenLetter = 'K';

}  // namespace

void runEvaluationMenu(Session& session) {
  Console& console = session.console;
  for (;;) {
    drawMenu(session, screenTextLater("    Menü 2      "), entries, {session.colours[ColourSlot::text], session.colours[ColourSlot::keyLabel], session.colours[ColourSlot::text]});
    const Key key = console.waitKey();
    if (key.isLetter('Q')) {
      // Not answered with J: the info screen has been shown; the main menu follows.
      quitConfirmation(session);
      return;
    }
    if (std::find(std::begin(wavefrontGraphKeys), std::end(wavefrontGraphKeys), key) != std::end(wavefrontGraphKeys)) {
      showWavefrontGraph(session);
    }
    if (key.isLetter(figuringScreenLetter)) showFiguringScreen(session);
    const MenuEntry* entry = selectedEntry(key, entries);
    if (entry == mainMenuEntry) return;
    if (entry != nullptr) entry->action(session);
  }
}

}  // namespace lumaret
