#include "readings/MeasurementEntry.h"

#include <array>
#include <cmath>
#include <utility>

#include "base/Cp437.h"
#include "evaluation/Evaluation.h"
#include "procedures/SeparatorLine.h"
#include "procedures/UnsavedInput.h"
#include "procedures/NoDataGuard.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The units a reading may be entered in: the answer to the unit question, the
// factor that turns a reading into mm, and the line shown above the readings.
struct ReadingUnit {
  int choice;
  double factor;
  const char* line;
};

constexpr std::array<ReadingUnit, 4> readingUnits{{
    {0, 1.0, screenTextLater("Eingabe der Daten in mm")},  // an empty answer
    {1, 1.0, screenTextLater("Eingabe der Daten in mm")},
    {2, 0.01, screenTextLater("Eingabe der Daten in mm/100")},
    {3, 25.4, screenTextLater("Eingabe der Daten in Zoll")},
}};

const ReadingUnit* unitOfChoice(double answer) {
  for (const ReadingUnit& unit : readingUnits) {
    if (answer == unit.choice) return &unit;
  }
  return nullptr;
}

// Asks for the unit until the answer is one of the table, and sets the factor.
const ReadingUnit& askUnit(Session& session) {
  Console& console = session.console;
  for (;;) {
    console.printText(Channel::screen, screenText("Maßeinheit für die Eingabe der Messwerte"), LineEnd::yes);
    console.printText(Channel::screen, screenText("(1) mm "), LineEnd::yes);
    console.printText(Channel::screen, screenText("(2) mm/100 "), LineEnd::yes);
    console.printText(Channel::screen, screenText("(3) Zoll    "), LineEnd::yes);
    if (const ReadingUnit* unit = unitOfChoice(console.inputNumber(""))) {
      session.record.unitChoice = unit->choice;
      session.record.unitFactor = unit->factor;
      return *unit;
    }
  }
}

// An answer of 0 to the two count questions stands for 1.
double countAnswer(Console& console, const std::string& prompt) {
  const double answer = console.inputNumber(prompt);
  return answer == 0 ? 1 : answer;
}

void askDiameterCount(Session& session) {
  for (;;) {
    const double answer = countAnswer(session.console, screenText("Anzahl der Messdurchmesser (D = 1 oder 2)"));
    if (answer == 1 || answer == 2) {
      session.record.diameterCount = static_cast<int>(answer);
      return;
    }
  }
}

bool acceptableMeasurementCount(double answer) {
  return isWholeNumber(answer) && answer >= 1 && answer <= maxMeasurementsPerZone;
}

// The measurement count is checked on a cleared screen under the unit line;
// a refused count is asked there again, and the screen is cleared once more.
void askMeasurementCount(Session& session, const ReadingUnit& unit) {
  Console& console = session.console;
  const std::string prompt = screenText("Anzahl der Messungen pro Zone");
  double answer = countAnswer(console, prompt);
  for (;;) {
    console.clearScreen();
    separatorLine(session);
    console.printText(Channel::screen, screenText(unit.line), LineEnd::yes);
    if (acceptableMeasurementCount(answer)) break;
    answer = countAnswer(console, prompt);
  }
  session.record.measurementsPerZone = static_cast<int>(answer);
}

// All zones of measurement 1, then of measurement 2 …, first on diameter 1,
// then on diameter 2. Every reading is kept as typed in singleReadings, and
// each zone's mean of the readings in mm goes to meanReading.
void askReadings(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  SingleReadings readings;
  readings.unitChoice = record.unitChoice;
  readings.unitFactor = record.unitFactor;
  // Readings taken with a light source that moves with the knife-edge count double.
  readings.doubled = record.lightSource == lightSourceMoving;
  readings.diameterCount = record.diameterCount;
  readings.measurementsPerZone = record.measurementsPerZone;
  readings.zoneCount = record.zoneCount;
  for (int diameter = 1; diameter <= record.diameterCount; ++diameter) {
    console.printText(Channel::screen, screenText("Messungen im Durchmesser"));
    console.printNumber(Channel::screen, diameter, LineEnd::yes);
    for (int measurement = 1; measurement <= record.measurementsPerZone; ++measurement) {
      for (int zone = 1; zone <= record.zoneCount; ++zone) {
        console.printText(Channel::screen, screenText("Messwert Zone"));
        console.printNumber(Channel::screen, zone);
        console.printText(Channel::screen, screenText(" Messung No."));
        console.printNumber(Channel::screen, measurement, LineEnd::yes);
        readings.typed.push_back(console.inputNumber(""));
      }
    }
  }
  for (int zone = 1; zone <= record.zoneCount; ++zone) record.meanReading[zone] = readings.zoneMean(zone);
  record.singleReadings = std::move(readings);
}

}  // namespace

bool isWholeNumber(double value) { return std::isfinite(value) && value == std::floor(value); }

void readingsPhase(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  console.clearScreen();
  record.c1.rebalance();
  noDataGuard(session);
  record.meanReading.fill(0);
  record.singleReadings = SingleReadings{};
  // Half a set of readings is no test to keep: unsaved again only when complete.
  session.unsavedInput = false;

  separatorLine(session);
  console.printText(Channel::screen, screenText("Messwerte :"), LineEnd::yes);
  separatorLine(session);
  const ReadingUnit& unit = askUnit(session);
  separatorLine(session);
  askDiameterCount(session);
  separatorLine(session);
  askMeasurementCount(session, unit);
  separatorLine(session);
  askReadings(session);

  record.dataValid = true;
  session.unsavedInput = true;
  evaluateTest(session);
}

void enterMeasurements(Session& session) {
  if (!unsavedInputMayGo(session, screenTextLater("neue Messwerte eingeben"))) return;
  readingsPhase(session);
}

}  // namespace lumaret
