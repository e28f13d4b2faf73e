#include "readings/DataEntry.h"

#include "base/Cp437.h"
#include "readings/MeasurementEntry.h"
#include "procedures/SeparatorLine.h"
#include "procedures/UnsavedInput.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// Limits of the mirror geometry the dialog takes, in mm.
constexpr double maxAperture = 1000;
constexpr double maxFocalLength = 5000;
// Zone counts above this need the count typed a second time.
constexpr int zonesWithoutConfirmation = 12;

void printLine(Console& console, const std::string& text) {
  console.printText(Channel::screen, text, LineEnd::yes);
}

// Asks until the answer is a single yes (j, or y in English) or n, either case.
void askLightSource(Session& session) {
  TestRecord& record = session.record;
  while (record.lightSource != lightSourceMoving && record.lightSource != lightSourceFixed) {
    session.console.printText(Channel::screen, screenText("Bewegte Lichtquelle j,n [n]"));
    const std::string answer = Console::upperCase(session.console.inputText(""));
    if (isYesKey(answer)) record.lightSource = lightSourceMoving;
    if (answer == "N") record.lightSource = lightSourceFixed;
  }
}

// The geometry questions return false when the user cancels with 0.

bool askAperture(Session& session) {
  TestRecord& record = session.record;
  for (;;) {
    record.aperture = session.console.inputNumber(screenText("Öffnung"));
    if (record.aperture == 0) return false;
    if (record.aperture > 0 && record.aperture <= maxAperture) return true;
    printLine(session.console, screenText("Öffnung nicht sinnvoll!"));
  }
}

bool askFocalLength(Session& session) {
  TestRecord& record = session.record;
  for (;;) {
    record.focalLength = session.console.inputNumber(screenText("Brennweite"));
    if (record.focalLength == 0) return false;
    if (record.focalLength < record.aperture || record.focalLength > maxFocalLength) {
      printLine(session.console, screenText("Brennweite nicht sinnvoll!"));
    } else if (record.focalLength > record.aperture) {
      record.radiusOfCurvature = 2 * record.focalLength;
      return true;
    }
  }
}

// Counts above 12 are typed twice; a differing second answer cancels. Counts the
// record cannot hold (above 20) and fractions are asked again.
bool askZoneCount(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  for (;;) {
    const double count = console.inputNumber(screenText("Anzahl der Zonen"));
    if (count == 0) {
      record.zoneCount = 0;
      return false;
    }
    if (!isWholeNumber(count) || count < 1) continue;
    if (count > zonesWithoutConfirmation) {
      printLine(console, screenText("n>12 bitte bestätigen"));
      if (console.inputNumber("") != count) {
        record.zoneCount = 0;
        return false;
      }
      if (count > maxZones) {
        printLine(console, screenText("Höchstens 20 Zonen!"));
        continue;
      }
    }
    record.zoneCount = static_cast<int>(count);
    return true;
  }
}

// The inner edge has no cancel: 0 is a mirror without a central hole.
void askInnerEdge(Session& session) {
  TestRecord& record = session.record;
  for (;;) {
    const double edge = session.console.inputNumber(screenText("Innengrenze der 1.Zone"));
    record.zoneEdge[0] = edge;
    if (edge < 0 || edge > record.aperture) {
      printLine(session.console, screenTextIn("inner edge", "Daten nicht sinnvoll."));
    } else if (edge < record.aperture) {
      return;
    }
  }
}

// Each outer edge lies beyond the previous one and within the half aperture.
bool askOuterEdges(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  for (int zone = 1; zone <= record.zoneCount; ++zone) {
    const double previous = record.zoneEdge[zone - 1];
    for (;;) {
      console.printText(Channel::screen, screenText("Außengrenze der"));
      console.printNumber(Channel::screen, zone);
      console.printText(Channel::screen, screenText("-ten Zone"));
      const double edge = console.inputNumber("");
      record.zoneEdge[zone] = edge;
      if (edge == 0) return false;
      if (edge < previous || edge > record.aperture / 2) {
        printLine(console, screenTextIn("outer edge", "Daten nicht sinnvoll."));
      } else if (edge > previous) {
        break;
      }
    }
  }
  for (int zone = 1; zone <= record.zoneCount; ++zone) {
    record.zoneMeanRadius[zone] = (record.zoneEdge[zone] + record.zoneEdge[zone - 1]) / 2;
  }
  return true;
}

bool askGeometry(Session& session) {
  session.record.remark = session.console.inputText(screenText("Bemerkungen"));
  askLightSource(session);
  if (!askAperture(session) || !askFocalLength(session) || !askZoneCount(session)) return false;
  askInnerEdge(session);
  return askOuterEdges(session);
}

}  // namespace

void enterTestData(Session& session) {
  Console& console = session.console;
  if (!unsavedInputMayGo(session, screenTextLater("neue Daten eingeben"))) return;
  session.record.entryReset();
  session.unsavedInput = false;
  console.clearScreen();
  separatorLine(session);
  console.printText(Channel::screen, screenText("Daten in mm eingeben"), LineEnd::yes);
  separatorLine(session);
  if (!askGeometry(session)) {
    // The answers given so far stay in the record, unusable.
    session.record.dataValid = false;
    return;
  }
  readingsPhase(session);
}

}  // namespace lumaret
