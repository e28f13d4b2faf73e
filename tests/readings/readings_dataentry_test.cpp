// The data entry dialog: every question, its refusals, its cancels and what it
// leaves in the record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readings/DataEntry.h"
#include "support/readings_support.h"

namespace lumaret {
namespace {

using testing::answers;
using testing::DialogRun;

// Runs the data entry dialog on scripted keys and checks the record it leaves or the rows it
// shows. A script is a string of answers, each closed by a line end, and DialogRun hands it to
// enterTestData through its session. Scripts that carry the dialog to its end are followed by
// checks on the record and on whether all keys were taken. Scripts that stop short make the dialog
// throw KeyScriptExhausted, and the last rows then show which question was waiting.
const std::string separator(76, '*');

// Runs the data entry on `keys` up to the point where the script runs out.
std::vector<std::string> rowsWhenKeysRunOut(const std::string& keys, std::size_t rows) {
  DialogRun run(keys);
  // The exception is the expected way out: it shows that the dialog still wanted an answer. A
  // dialog that returned normally would fail here.
  EXPECT_THROW(enterTestData(run.session()), KeyScriptExhausted);
  // The rows are read after the throw, so the last of them is the question left open.
  return run.lastRows(rows);
}

TEST(DataEntry, takesTwoDiametersThreeMeasurementsFourZonesInThatOrder) {
  // Reading = 100 × diameter + 10 × measurement + zone; zones vary fastest.
  std::string keys = answers({"Spiegel 1", "n", "200", "1000", "4", "10", "40", "60", "80", "100",
                              "1", "2", "3"});
  // The nesting has to match the order in which the dialog asks. With the zones outermost, zone 1
  // would be given 111 to 114, 121 and 122, whose mean is 115.5 and not 171.
  for (int diameter = 1; diameter <= 2; ++diameter) {
    for (int measurement = 1; measurement <= 3; ++measurement) {
      for (int zone = 1; zone <= 4; ++zone) keys += std::to_string(100 * diameter + 10 * measurement + zone) + "\n";
    }
  }
  DialogRun run(keys);
  enterTestData(run.session());

  const TestRecord& record = run.record();
  // No exception and no key left over together mean that the dialog asked for exactly the 2 × 3 ×
  // 4 = 24 readings in the script.
  EXPECT_TRUE(run.keysUsedUp());
  EXPECT_TRUE(record.dataValid);
  EXPECT_EQ(record.remark, "Spiegel 1");
  EXPECT_EQ(record.lightSource, "fest");
  EXPECT_EQ(record.aperture, 200);
  EXPECT_EQ(record.focalLength, 1000);
  EXPECT_EQ(record.radiusOfCurvature, 2000);
  EXPECT_EQ(record.zoneCount, 4);
  EXPECT_EQ(record.diameterCount, 2);
  EXPECT_EQ(record.measurementsPerZone, 3);
  const double edges[] = {10, 40, 60, 80, 100};
  // Four zones have five edges: index 0 is the inner edge of zone 1, and index k the outer edge of
  // zone k. Mean radii and readings count from 1, so zone 1 has (10 + 40) / 2 = 25.
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(record.zoneEdge[k], edges[k]) << k;
  for (int zone = 1; zone <= 4; ++zone) {
    EXPECT_EQ(record.zoneMeanRadius[zone], (edges[zone - 1] + edges[zone]) / 2) << zone;
    // The mean of 100 d over d = 1, 2 is 150, of 10 m over m = 1 … 3 is 20.
    EXPECT_DOUBLE_EQ(record.meanReading[zone], 170 + zone) << zone;
  }
}

TEST(DataEntry, convertsEveryReadingToMillimetresAndDoublesThoseOfAMovingSource) {
  struct Case {
    const char* unit;
    const char* movingSource;
    const char* reading;
    double meanReading;
    int unitChoice;
  };
  // The expected mean is the reading times the unit's factor, doubled for a moving source: 1 inch
  // gives 1 × 25.4 × 2 = 50.8, and 150 in mm/100 gives 150 × 0.01 × 2 = 3. An empty unit answer
  // counts as mm but is recorded as choice 0, not 1.
  const Case cases[] = {
      {"", "n", "2.5", 2.5, 0},   {"1", "N", "2.5", 2.5, 1},   {"1", "J", "2.5", 5.0, 1},
      {"2", "j", "150", 3.0, 2},  {"2", "n", "150", 1.5, 2},   {"3", "n", "0.1", 2.54, 3},
      {"3", "j", "1", 50.8, 3},   {"2", "n", "0", 0.0, 2},
  };
  for (const Case& c : cases) {
    // One zone from 0 to 75, half the aperture of 150, with one diameter and one measurement needs
    // a single reading, so the mean is that reading converted.
    DialogRun run(answers({"", c.movingSource, "150", "600", "1", "0", "75", c.unit, "", "", c.reading}));
    enterTestData(run.session());
    const TestRecord& record = run.record();
    SCOPED_TRACE(std::string(c.unit) + " " + c.movingSource + " " + c.reading);
    EXPECT_TRUE(run.keysUsedUp());
    EXPECT_EQ(record.unitChoice, c.unitChoice);
    // Empty answers to the two counts stand for 1.
    EXPECT_EQ(record.diameterCount, 1);
    EXPECT_EQ(record.measurementsPerZone, 1);
    EXPECT_DOUBLE_EQ(record.meanReading[1], c.meanReading);
    EXPECT_EQ(record.remark, "");
  }
}

TEST(DataEntry, acceptsTheLimitsOfTheGeometryAndUpToTwentyConfirmedZones) {
  struct Case {
    const char* aperture;
    const char* focalLength;
    std::vector<std::string> zoneAnswers;  // the count, and its confirmation
    int zones;
  };
  // The values sit on the edge of what is accepted: aperture 1000, focal length 5000, and 1000.5
  // just above its aperture. Twelve zones pass at once; from 13 on the same count has to be typed
  // a second time, up to 20.
  const Case cases[] = {
      {"1000", "5000", {"12"}, 12},
      {"1000", "1000.5", {"13", "13"}, 13},
      {"400", "1600", {"20", "20"}, 20},
      {"0.5", "1", {"1"}, 1},
  };
  for (const Case& c : cases) {
    std::string keys = answers({"", "n", c.aperture, c.focalLength});
    for (const std::string& answer : c.zoneAnswers) keys += answer + "\n";
    const double aperture = std::stod(c.aperture);
    keys += "0\n";  // inner edge: a full mirror
    // Equal steps rise strictly, as the dialog demands, and the last one lands on half the
    // aperture: for 1000 and 13 zones, 500 × 13 / 13 = 500.
    for (int zone = 1; zone <= c.zones; ++zone) keys += std::to_string(aperture / 2 * zone / c.zones) + "\n";
    keys += answers({"1", "1", "1"});
    for (int zone = 1; zone <= c.zones; ++zone) keys += "0.1\n";
    DialogRun run(keys);
    enterTestData(run.session());
    SCOPED_TRACE(std::string(c.aperture) + " " + c.focalLength);
    EXPECT_TRUE(run.keysUsedUp());
    EXPECT_TRUE(run.record().dataValid);
    EXPECT_EQ(run.record().zoneCount, c.zones);
    EXPECT_EQ(run.record().aperture, aperture);
    EXPECT_EQ(run.record().radiusOfCurvature, 2 * std::stod(c.focalLength));
  }
}

TEST(DataEntry, asksAgainWithTheMessageWhereThereIsOneAndWithoutItElsewhere) {
  struct Case {
    std::vector<std::string> answers;  // after the remark "R"
    std::vector<std::string> lastRows;
  };
  const std::string light = "Bewegte Lichtquelle j,n [n]?";
  const std::string outer1 = "Außengrenze der 1 -ten Zone?";
  const std::string outer2 = "Außengrenze der 2 -ten Zone?";
  // Values out of range bring a message, while a value equal to its lower or upper bound is often
  // just asked again: focal length 200 at aperture 200, inner edge 200, or outer edge 50 after 50.
  // The inner edge is measured against the whole aperture, so 150 passes at 200, but outer edges
  // stop at half of it, so 101 is refused. For 21 zones the confirmation comes before the limit of
  // 20 is checked.
  const Case cases[] = {
      {{"ja"}, {light + " ja", light}},
      {{"nein"}, {light + " nein", light}},
      {{""}, {light, light}},
      {{"n", "1001"}, {"Öffnung? 1001", "Öffnung nicht sinnvoll!", "Öffnung?"}},
      {{"n", "-1"}, {"Öffnung? -1", "Öffnung nicht sinnvoll!", "Öffnung?"}},
      {{"n", "200", "5001"}, {"Brennweite? 5001", "Brennweite nicht sinnvoll!", "Brennweite?"}},
      {{"n", "200", "150"}, {"Brennweite? 150", "Brennweite nicht sinnvoll!", "Brennweite?"}},
      {{"n", "200", "200"}, {"Öffnung? 200", "Brennweite? 200", "Brennweite?"}},
      {{"n", "200", "1000", "-2"}, {"Brennweite? 1000", "Anzahl der Zonen? -2", "Anzahl der Zonen?"}},
      {{"n", "200", "1000", "2.5"}, {"Brennweite? 1000", "Anzahl der Zonen? 2.5", "Anzahl der Zonen?"}},
      {{"n", "200", "1000", "21", "21"},
       {"Anzahl der Zonen? 21", "n>12 bitte bestätigen", "? 21", "Höchstens 20 Zonen!", "Anzahl der Zonen?"}},
      {{"n", "200", "1000", "2", "-1"},
       {"Innengrenze der 1.Zone? -1", "Daten nicht sinnvoll.", "Innengrenze der 1.Zone?"}},
      {{"n", "200", "1000", "2", "201"},
       {"Innengrenze der 1.Zone? 201", "Daten nicht sinnvoll.", "Innengrenze der 1.Zone?"}},
      {{"n", "200", "1000", "2", "200"},
       {"Anzahl der Zonen? 2", "Innengrenze der 1.Zone? 200", "Innengrenze der 1.Zone?"}},
      {{"n", "200", "1000", "2", "0", "101"}, {outer1 + " 101", "Daten nicht sinnvoll.", outer1}},
      {{"n", "200", "1000", "2", "0", "50", "40"}, {outer2 + " 40", "Daten nicht sinnvoll.", outer2}},
      {{"n", "200", "1000", "2", "0", "50", "50"}, {outer1 + " 50", outer2 + " 50", outer2}},
      {{"n", "200", "1000", "2", "150", "100"}, {outer1 + " 100", "Daten nicht sinnvoll.", outer1}},
  };
  for (const Case& c : cases) {
    std::string keys = "R\n";
    for (const std::string& answer : c.answers) keys += answer + "\n";
    SCOPED_TRACE(keys);
    // Only as many rows as the case lists are compared. For a silent refusal the answered question
    // must stand directly above the repeated one, so a stray message between them would fail.
    EXPECT_EQ(rowsWhenKeysRunOut(keys, c.lastRows.size()), c.lastRows);
  }
}

TEST(DataEntry, showsItsHeaderAndAsksTheRemarkFirst) {
  // Thirty rows are asked for and four expected, so anything else on the screen would fail the
  // comparison too.
  EXPECT_EQ(rowsWhenKeysRunOut("", 30),
            (std::vector<std::string>{separator, "Daten in mm eingeben", separator, "Bemerkungen?"}));
}

TEST(DataEntry, cancelsAtZeroKeepingTheAnswersGivenSoFar) {
  struct Case {
    std::vector<std::string> answers;
    double aperture;
    double focalLength;
    int zoneCount;
    double lastEdge;  // zoneEdge[zoneCount] or zoneEdge[1]
  };
  // A zero ends the dialog at whichever of these questions it is given. A confirmation that
  // differs from the count does the same: 13 then 14 leaves the zone count at 0, and 25 then 24
  // cancels without reaching the limit of 20. In the last case 100 is refused because it lies
  // below the inner edge 150, so zoneEdge[1] is still 0 when the zero comes.
  const Case cases[] = {
      {{"0"}, 0, 0, 0, 0},
      {{"200", "0"}, 200, 0, 0, 0},
      {{"200", "1000", "0"}, 200, 1000, 0, 0},
      {{"200", "1000", "13", "14"}, 200, 1000, 0, 0},
      {{"200", "1000", "25", "24"}, 200, 1000, 0, 0},
      {{"200", "1000", "2", "10", "50", "0"}, 200, 1000, 2, 50},
      // An inner edge beyond the half aperture leaves no outer edge to accept.
      {{"200", "1000", "1", "150", "100", "0"}, 200, 1000, 1, 0},
  };
  for (const Case& c : cases) {
    std::string keys = answers({"Alt", "j"});
    for (const std::string& answer : c.answers) keys += answer + "\n";
    SCOPED_TRACE(keys);
    DialogRun run(keys);
    TestRecord& record = run.record();
    run.session().fileName = "VORHER";
    record.c1 = C1Choice::keep(0.25);
    // Set beforehand, so that the false checked after the run can only come from the dialog.
    record.dataValid = true;
    enterTestData(run.session());
    EXPECT_TRUE(run.keysUsedUp());
    EXPECT_FALSE(record.dataValid);
    EXPECT_EQ(record.remark, "Alt");
    EXPECT_EQ(record.lightSource, "bewegt");
    EXPECT_EQ(record.aperture, c.aperture);
    EXPECT_EQ(record.focalLength, c.focalLength);
    EXPECT_EQ(record.zoneCount, c.zoneCount);
    EXPECT_EQ(record.zoneEdge[1], c.lastEdge);
    // A cancelled entry leaves the session's file name alone, although the record is no longer
    // valid.
    EXPECT_EQ(run.session().fileName, "VORHER");
    // The number 0.25 survives, but no longer as a fixed value: it remains in c1 while balancing
    // is switched back on.
    EXPECT_EQ(record.c1.value, 0.25);
    EXPECT_TRUE(record.c1.balances()) << "a new entry balances afresh";
  }
}

TEST(DataEntry, takesARemarkWithACommaOnlyBetweenDoubleQuotes) {
  // The unquoted line is refused and the remark asked again; the quoted one is taken and stored
  // without its quotes. The zero for the aperture then cancels the dialog, which keeps the remark.
  DialogRun run("Ost, West\n\"Ost, West\"\nn\n0\n");
  enterTestData(run.session());
  EXPECT_TRUE(run.keysUsedUp());
  EXPECT_EQ(run.record().remark, "Ost, West");
}

}  // namespace
}  // namespace lumaret
