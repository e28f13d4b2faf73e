#include "readings/ReadingCorrection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Messages.h"
#include "base/ScreenText.h"
#include "evaluation/Evaluation.h"
#include "procedures/KeyWait.h"
#include "procedures/NoDataGuard.h"
#include "procedures/SeparatorLine.h"

namespace lumaret {
namespace {

// The table: a zone column, then one column per measurement set (at most
// 2 diameters × 5 measurements = 10), each a blank wider than its widest
// reading, so that readings never run together. Readings below 100 take
// "###.###"; wider ones take more places before the point and, where the
// sets would not fit the screen's 80 columns, fewer decimals.
constexpr int zoneColumnWidth = 4;
constexpr int screenColumns = 80;
constexpr int mostDecimals = 3;
constexpr int fewestPlaces = 2;  // before the point, as "###.###" has them after its blank

// The places a reading takes before the point, its sign included, once
// rounded to `decimals`.
int placesOf(double reading, int decimals) {
  double whole = std::floor(std::fabs(reading) + 0.5 * std::pow(10.0, -decimals));
  int places = reading < 0 ? 2 : 1;
  for (; whole >= 10 && places < 20; whole /= 10) ++places;
  return places;
}

// The picture of the readings' column: a blank, the places before the point
// and the decimals, the most decimals with which every set fits the screen.
std::string readingMask(const SingleReadings& readings) {
  int decimals = mostDecimals;
  int places = fewestPlaces;
  for (;; --decimals) {
    places = fewestPlaces;
    for (const double reading : readings.typed) places = std::max(places, placesOf(reading, decimals));
    const int width = 1 + places + (decimals > 0 ? decimals + 1 : 0);
    if (decimals == 0 || zoneColumnWidth + readings.setCount() * width <= screenColumns) break;
  }
  std::string mask(static_cast<std::size_t>(1 + places), '#');
  if (decimals > 0) mask += "." + std::string(static_cast<std::size_t>(decimals), '#');
  return mask;
}

// The unit of the typed readings, as the measurement entry names it.
const char* unitLine(int unitChoice) {
  switch (unitChoice) {
    case 2: return screenTextLater("Einzelne Messwerte in mm/100");
    case 3: return screenTextLater("Einzelne Messwerte in Zoll");
    default: return screenTextLater("Einzelne Messwerte in mm");
  }
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string numberText(int value) { return std::to_string(value); }

void showReadings(Session& session) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  const SingleReadings& readings = record.singleReadings;
  const std::string mask = readingMask(readings);
  console.clearScreen();
  separatorLine(session);
  console.printText(Channel::screen, screenText(unitLine(readings.unitChoice)), LineEnd::yes);
  separatorLine(session);
  console.setColour(session.colours[ColourSlot::accent]);
  std::string header = screenText("Zone");
  if (header.size() < static_cast<std::size_t>(zoneColumnWidth)) header.resize(zoneColumnWidth, ' ');
  for (int diameter = 1; diameter <= readings.diameterCount; ++diameter) {
    for (int measurement = 1; measurement <= readings.measurementsPerZone; ++measurement) {
      header += padded(substitute(screenText("D%s M%s"), {numberText(diameter), numberText(measurement)}), mask.size());
    }
  }
  console.printText(Channel::screen, header, LineEnd::yes);
  console.setColour(session.colours[ColourSlot::text]);
  for (int zone = 1; zone <= readings.zoneCount; ++zone) {
    console.printText(Channel::screen, padded(numberText(zone), zoneColumnWidth - 1) + " ");
    for (int set = 0; set < readings.setCount(); ++set) {
      console.printUsing(Channel::screen, mask, readings.typedReading(set, zone));
    }
    console.printText(Channel::screen, "", LineEnd::yes);
  }
  separatorLine(session);
}

// A whole number from 1 to `highest`, asked until one is given; 0 (or an
// empty answer) for none. With only one to choose, 1 without a question.
int askChoice(Session& session, const std::string& prompt, int highest) {
  if (highest == 1) return 1;
  for (;;) {
    const double answer = session.console.inputNumber(prompt);
    if (answer == 0) return 0;
    if (answer >= 1 && answer <= highest && answer == static_cast<int>(answer)) return static_cast<int>(answer);
  }
}

}  // namespace

void correctReading(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  console.clearScreen();
  noDataGuard(session);
  SingleReadings& readings = record.singleReadings;
  if (!readings.complete() || readings.zoneCount != record.zoneCount) {
    separatorLine(session);
    console.printText(Channel::screen, screenText("Zu diesem Test gibt es keine einzelnen Messwerte."), LineEnd::yes);
    console.printText(Channel::screen, screenText("Menü 2, (2) nimmt neue auf."), LineEnd::yes);
    separatorLine(session);
    keyWait(session, {screenTextLater("Die Tasten der einzelnen Messwerte:"), screenTextLater("zurück zu Menü 2")});
    return;
  }
  for (;;) {
    showReadings(session);
    const std::string back = screenText(", 0 zurück");
    const int diameter = askChoice(session, screenText("Durchmesser (1 bis ") + numberText(readings.diameterCount) + ")" + back,
                                   readings.diameterCount);
    if (diameter == 0) return;
    const int measurement = askChoice(session, screenText("Messung (1 bis ") + numberText(readings.measurementsPerZone) +
                                                   ")" + back, readings.measurementsPerZone);
    if (measurement == 0) return;
    const int zone = askChoice(session, screenText("Zone (1 bis ") + numberText(readings.zoneCount) + ")" + back,
                               readings.zoneCount);
    if (zone == 0) return;
    const int set = (diameter - 1) * readings.measurementsPerZone + (measurement - 1);
    console.printText(Channel::screen, screenText("Messwert Zone"));
    console.printNumber(Channel::screen, zone);
    console.printText(Channel::screen, screenText(" Messung No."));
    console.printNumber(Channel::screen, measurement);
    console.printText(Channel::screen, screenText(", bisher"));
    console.printNumber(Channel::screen, readings.typedReading(set, zone), LineEnd::yes);
    const double typed = console.inputNumber("");
    readings.typed[static_cast<std::size_t>(set) * static_cast<std::size_t>(readings.zoneCount) +
                   static_cast<std::size_t>(zone - 1)] = typed;
    // As after the measurement entry: the means, a freshly balanced c1 and
    // everything after it.
    for (int z = 1; z <= readings.zoneCount; ++z) record.meanReading[z] = readings.zoneMean(z);
    record.c1.rebalance();
    session.unsavedInput = true;
    evaluateTest(session);
  }
}

}  // namespace lumaret
