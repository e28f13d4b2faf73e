// The measurement entry: the readings phase on its own, for the geometry in force.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readings/MeasurementEntry.h"
#include "support/readings_support.h"

namespace lumaret {
namespace {

using testing::answers;
using testing::DialogRun;

// Runs the measurement entry on a record that already holds a geometry. enterMeasurements asks for
// unit, diameters and measurements per zone, then for the readings, and takes zones and light
// source from the record. The tests check the record and the evaluation after a full run, the
// whole screen at each point where the keys run out, and the way out when the record holds no
// valid data. Each of them starts from the same record, filled by giveGeometry.
const std::string separator(76, '*');

// A valid three-zone test of a 150 mm mirror, as a load leaves it, with a c1
// entered by hand.
void giveGeometry(TestRecord& record) {
  record.remark = "Geladen";
  record.lightSource = "bewegt";
  record.aperture = 150;
  record.focalLength = 900;
  // Not twice the focal length, which would be 1800: a radius worked out afresh during the entry
  // would show up in the check for 1801.
  record.radiusOfCurvature = 1801;
  record.zoneCount = 3;
  record.zoneEdge = {5, 30, 55, 75};
  // Index 0 is not a zone. The others are the middles of neighbouring edges, such as (5 + 30) / 2
  // = 17.5 for zone 1.
  record.zoneMeanRadius = {0, 17.5, 42.5, 65};
  // Five entries for three zones: the 9 at index 4 stands for a leftover of a test with more
  // zones, which a new entry has to clear.
  record.meanReading = {0, 9, 9, 9, 9};
  record.dataValid = true;
  record.c1 = C1Choice::keep(0.7);
}

TEST(MeasurementEntry, replacesTheReadingsOfTheZonesInForceAndNothingOfTheGeometry) {
  // mm/100, one diameter, two measurements, a moving light source: each reading
  // counts 2 / 100 mm per unit, averaged over two.
  DialogRun run(answers({"2", "1", "2", "10", "20", "30", "30", "40", "50"}));
  TestRecord& record = run.record();
  giveGeometry(record);
  enterMeasurements(run.session());

  EXPECT_TRUE(run.keysUsedUp());
  EXPECT_TRUE(record.dataValid);
  // All zones are read once before the second measurement starts, so zone 1 gets 10 and 30: their
  // mean 20 × 0.01 × 2 for the moving source is 0.4.
  EXPECT_DOUBLE_EQ(record.meanReading[1], 0.4);
  EXPECT_DOUBLE_EQ(record.meanReading[2], 0.6);
  EXPECT_DOUBLE_EQ(record.meanReading[3], 0.8);
  EXPECT_EQ(record.meanReading[4], 0) << "entries beyond the zones are cleared";
  EXPECT_EQ(record.unitChoice, 2);
  // The factor holds the unit alone; the doubling for the moving source is not part of it.
  EXPECT_EQ(record.unitFactor, 0.01);
  EXPECT_EQ(record.diameterCount, 1);
  EXPECT_EQ(record.measurementsPerZone, 2);
  EXPECT_EQ(record.remark, "Geladen");
  EXPECT_EQ(record.radiusOfCurvature, 1801);
  EXPECT_EQ(record.zoneCount, 3);
  EXPECT_EQ(record.zoneEdge[0], 5);
  EXPECT_EQ(record.zoneMeanRadius[3], 65);
  // The evaluation balanced c1 anew, from the one typed by hand, and keeps
  // what it came to.
  EXPECT_EQ(run.evaluation().balancing, BalancingEnd::converged);
  EXPECT_NE(run.evaluation().c1, 0.7);
  EXPECT_EQ(record.c1.mode, C1Mode::keep);
  EXPECT_EQ(record.c1.value, run.evaluation().c1);
}

TEST(MeasurementEntry, showsTheUnitsThenTheReadingsUnderTheUnitLine) {
  struct Case {
    std::string keys;
    std::vector<std::string> screen;
  };
  // An unknown or fractional unit brings back the whole unit list, and a wrong number of diameters
  // only its own question, both without a message. Five measurements are accepted and six are not.
  // With two diameters, all zones of the first are read before the heading of the second appears.
  const Case cases[] = {
      {"",
       {separator, "Messwerte :", separator, "Maßeinheit für die Eingabe der Messwerte", "(1) mm",
        "(2) mm/100", "(3) Zoll", "?"}},
      {answers({"4"}),
       {separator, "Messwerte :", separator, "Maßeinheit für die Eingabe der Messwerte", "(1) mm",
        "(2) mm/100", "(3) Zoll", "? 4", "Maßeinheit für die Eingabe der Messwerte", "(1) mm",
        "(2) mm/100", "(3) Zoll", "?"}},
      {answers({"1.5", "3"}),
       {separator, "Messwerte :", separator, "Maßeinheit für die Eingabe der Messwerte", "(1) mm",
        "(2) mm/100", "(3) Zoll", "? 1.5", "Maßeinheit für die Eingabe der Messwerte", "(1) mm",
        "(2) mm/100", "(3) Zoll", "? 3", separator, "Anzahl der Messdurchmesser (D = 1 oder 2)?"}},
      {answers({"1", "3", "0.5", "2"}),
       {separator, "Messwerte :", separator, "Maßeinheit für die Eingabe der Messwerte", "(1) mm",
        "(2) mm/100", "(3) Zoll", "? 1", separator, "Anzahl der Messdurchmesser (D = 1 oder 2)? 3",
        "Anzahl der Messdurchmesser (D = 1 oder 2)? 0.5", "Anzahl der Messdurchmesser (D = 1 oder 2)? 2",
        separator, "Anzahl der Messungen pro Zone?"}},
      // Six measurements and more, fractions and negative counts are asked
      // again on the cleared screen.
      {answers({"1", "1", "6"}), {separator, "Eingabe der Daten in mm", "Anzahl der Messungen pro Zone?"}},
      {answers({"2", "1", "2.5"}), {separator, "Eingabe der Daten in mm/100", "Anzahl der Messungen pro Zone?"}},
      {answers({"3", "1", "-1"}), {separator, "Eingabe der Daten in Zoll", "Anzahl der Messungen pro Zone?"}},
      {answers({"1", "2", "5"}),
       {separator, "Eingabe der Daten in mm", separator, "Messungen im Durchmesser 1",
        "Messwert Zone 1  Messung No. 1", "?"}},
      {answers({"1", "2", "1", "1", "2", "3"}),
       {separator, "Eingabe der Daten in mm", separator, "Messungen im Durchmesser 1",
        "Messwert Zone 1  Messung No. 1", "? 1", "Messwert Zone 2  Messung No. 1", "? 2",
        "Messwert Zone 3  Messung No. 1", "? 3", "Messungen im Durchmesser 2",
        "Messwert Zone 1  Messung No. 1", "?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    DialogRun run(c.keys);
    giveGeometry(run.record());
    EXPECT_THROW(enterMeasurements(run.session()), KeyScriptExhausted);
    // The full screen is compared, so rows left standing from before the screen was cleared would
    // fail the case.
    EXPECT_EQ(run.lastRows(30), c.screen);
  }
}

TEST(MeasurementEntry, withoutValidDataShowsTheNoDataMessageAndAsksNothing) {
  DialogRun run("x");
  TestRecord& record = run.record();
  giveGeometry(record);
  // Only the flag is taken back while zones and readings stay filled in, so it is the flag that
  // decides.
  record.dataValid = false;
  // The entry leaves by its own exception, not by KeyScriptExhausted: the one key "x" answers the
  // wait under the message, and nothing further is asked.
  EXPECT_THROW(enterMeasurements(run.session()), NoDataRestart);
  EXPECT_TRUE(run.keysUsedUp());
  EXPECT_EQ(run.lastRows(30), (std::vector<std::string>{"Keine sinnvollen Daten - bitte Daten eingeben!",
                                                       " weiter mit beliebiger Taste"}));
  // The old readings survive the refusal, but c1 does not stay as it was: giveGeometry fixed it at
  // 0.7, and afterwards it is set to balance again.
  EXPECT_DOUBLE_EQ(record.meanReading[1], 9);
  EXPECT_TRUE(record.c1.balances());
}

}  // namespace
}  // namespace lumaret
