// The pieces the diagrams share, on a console with the headless device.

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <string>

#include "console/Console.h"
#include "base/ControlFlow.h"
#include "console/SystemCalls.h"
#include "console/Device.h"
#include "graphs/GraphFrame.h"
#include "graphs/InterceptGraph.h"
#include "graphs/LongitudinalGraph.h"
#include "graphs/TransverseGraph.h"
#include "graphs/WavefrontErrorGraph.h"
#include "graphs/WavefrontGraph.h"
#include "support/ScreenRows.h"

namespace lumaret {
namespace {

class GraphFrameTest : public ::testing::Test {
 protected:
  explicit GraphFrameTest(std::deque<Key> keys = {}) {
    ConsoleSettings settings;
    settings.script.keys = std::move(keys);
    console = std::make_unique<Console>(makeHeadlessDevice(), settings);
    session = std::make_unique<Session>(*console, record);
    session->colours.setStartValues();
  }

  int pixel(int x, int y) const { return console->surface().pixel(x, y); }
  char character(int row, int column) const {
    return static_cast<char>(console->surface().cell(row, column).character);
  }
  std::string rowText(int row, int fromColumn, int length) const {
    std::string text = testing::surfaceRow(console->surface(), row);
    text.resize(Surface::columns, ' ');
    return text.substr(static_cast<std::size_t>(fromColumn - 1), static_cast<std::size_t>(length));
  }
  bool surfaceBlank() const {
    for (auto value : console->surface().pixels()) {
      if (value != 0) return false;
    }
    return true;
  }

  TestRecord record;
  std::unique_ptr<Console> console;
  std::unique_ptr<Session> session;
};

// Two zones with mean radii 30 and 60 on a 200 mm mirror: xScale = 6, so the
// points lie at x = 0, 180, 360; with yScale 100 and base 200 the values 0, 0.5
// and 1 lie at y = 200, 150, 100 (minus form) or 200, 250, 300 (plus form).
class ZoneCurveTest : public GraphFrameTest {
 protected:
  ZoneCurveTest() {
    record.aperture = 200;
    record.zoneCount = 2;
    record.zoneMeanRadius[1] = 30;
    record.zoneMeanRadius[2] = 60;
    values[0] = 0;
    values[1] = 0.5;
    values[2] = 1;
  }
  const CurveScale scale{6, 100};
  ZoneArray values{};
};

TEST_F(ZoneCurveTest, SegmentsAreTwoPixelsWideWithTenPixelTicksAtEveryPoint) {
  drawZoneCurve(*session, {values, 1, 200, CurveForm::minus, 9}, scale);

  // Midway along the first segment, (90, 175), and its copy one pixel right.
  EXPECT_EQ(pixel(90, 175), 9);
  EXPECT_EQ(pixel(91, 175), 9);
  EXPECT_EQ(pixel(89, 170), 0);
  // The tick at (180, 150) runs from y = 145 to 155 and no further.
  EXPECT_EQ(pixel(180, 145), 9);
  EXPECT_EQ(pixel(180, 155), 9);
  EXPECT_EQ(pixel(180, 144), 0);
  EXPECT_EQ(pixel(180, 156), 0);
  // Ticks at both ends of the curve, entry 0 at x = 0 included.
  EXPECT_EQ(pixel(0, 195), 9);
  EXPECT_EQ(pixel(0, 205), 9);
  EXPECT_EQ(pixel(0, 194), 0);
  EXPECT_EQ(pixel(360, 95), 9);
  EXPECT_EQ(pixel(360, 105), 9);
  EXPECT_EQ(pixel(361, 100), 9);
}

TEST_F(ZoneCurveTest, PlusFormDrawsPositiveValuesBelowTheBaseLine) {
  drawZoneCurve(*session, {values, 1, 200, CurveForm::plus, 15}, scale);
  EXPECT_EQ(pixel(180, 250), 15);
  EXPECT_EQ(pixel(360, 300), 15);
  EXPECT_EQ(pixel(180, 150), 0);
}

TEST_F(ZoneCurveTest, StartingAtZoneTwoLeavesTheCentreOut) {
  drawZoneCurve(*session, {values, 2, 200, CurveForm::minus, 9}, scale);
  EXPECT_EQ(pixel(90, 175), 0);
  EXPECT_EQ(pixel(0, 200), 0);
  EXPECT_EQ(pixel(270, 125), 9);
  EXPECT_EQ(pixel(180, 145), 9);
}

TEST_F(ZoneCurveTest, OneZoneFromZoneTwoDrawsNothing) {
  record.zoneCount = 1;
  drawZoneCurve(*session, {values, 2, 200, CurveForm::minus, 9}, scale);
  EXPECT_TRUE(surfaceBlank());
}

TEST_F(ZoneCurveTest, SegmentsEndingBeyondFloatRangeAreLeftOut) {
  values[1] = 1e300;  // y far outside what a float holds
  drawZoneCurve(*session, {values, 1, 200, CurveForm::minus, 9}, scale);
  EXPECT_TRUE(surfaceBlank());
}

TEST(GraphScale, ZeroScaleMaxGivesZeroPixelsPerUnit) {
  EXPECT_EQ(yScaleOf(400, 0), 0);
  EXPECT_EQ(yScaleOf(400, 2), 200);
  EXPECT_EQ(yScaleOf(400, -2), 200);
}

TEST(GraphScale, ZoneTableColumnRoundsHalvesToEven) {
  struct Case {
    double position;
    int column;
  };
  // p · 150 / 200 on a 200 mm mirror.
  const Case cases[] = {{22, 16}, {50, 38}, {70, 52}, {90, 68}, {30, 22}, {31, 23}};
  for (const Case& c : cases) {
    EXPECT_EQ(zoneTableColumn(c.position, 150, 200), c.column) << c.position;
  }
}

// Zone positions on a 150 mm mirror, so p · 150 / D is p itself.
class ZoneTableTest : public GraphFrameTest {
 protected:
  ZoneTableTest() {
    record.aperture = 150;
    record.zoneCount = 4;
    record.zoneMeanRadius = {0, 15, 15.5, 40, 80};
  }
  static constexpr std::array<ZoneTableRow, 2> rows = {{
      {28, ColourSlot::frame, "####", 15, [](const TestRecord&, const Evaluation&, int k) { return double(k); }},
      {27, ColourSlot::accent, "###.#", 20, [](const TestRecord& r, const Evaluation&, int k) { return r.zoneMeanRadius[k]; }},
  }};
};

TEST_F(ZoneTableTest, ValuesStandBetweenTheLeftLimitAndColumnEighty) {
  printZoneTable(*session, {record.zoneMeanRadius, 150, 150, rows});

  // Zone 1 at exactly 15 fails the strict left test; zone 4 at exactly 80 fails
  // the right test.
  EXPECT_EQ(rowText(28, 1, 80), std::string(80, ' ').replace(15, 4, "   2").replace(39, 4, "   3"));
  // Zone 2 passes the limit 15 of row 28 but not the limit 20 of row 27: its
  // number stands alone.
  EXPECT_EQ(rowText(27, 1, 80), std::string(80, ' ').replace(39, 5, " 40.0"));
  EXPECT_EQ(console->surface().cell(28, 19).colour, 2);
  EXPECT_EQ(console->surface().cell(27, 44).colour, 9);
}

TEST_F(ZoneTableTest, TheTestFactorDecidesTheRightEdgeNotTheColumnFactor) {
  // With aTest 146 a zone at p = 80 passes (80 · 146 / 150 < 80); its column
  // comes from a = 142: 80 · 142 / 150 = 75.7, column 76.
  printZoneTable(*session, {record.zoneMeanRadius, 142, 146, rows});
  EXPECT_EQ(rowText(28, 76, 4), "   4");
  EXPECT_EQ(rowText(27, 76, 5), " 80.0");
}

// A loaded file may bring zone radii far outside the mirror, or a negative
// aperture: those zones have no column and are left out, without a column
// ever being taken (the sanitizer build reports a cast out of int's range).
TEST_F(ZoneTableTest, ZonesFarOutsideTheLimitsAreLeftOutWithoutAColumn) {
  record.zoneMeanRadius = {0, -1e30, 1e30, -1e300, 40};
  printZoneTable(*session, {record.zoneMeanRadius, 150, 150, rows});
  EXPECT_EQ(rowText(28, 1, 80), std::string(80, ' ').replace(39, 4, "   4"));
  record.aperture = -150;
  record.zoneMeanRadius = {0, 1e30, 40, 80, 1e300};
  console->clearScreen();
  printZoneTable(*session, {record.zoneMeanRadius, 150, 150, rows});
  EXPECT_EQ(rowText(28, 1, 80), std::string(80, ' '));
}

struct KeyCase {
  Key key;
  KeyStep step;
  double c1;
};

class C1KeyTest : public GraphFrameTest, public ::testing::WithParamInterface<KeyCase> {
 protected:
  C1KeyTest() : GraphFrameTest({GetParam().key}) { record.c1 = C1Choice::balanceFrom(0.5); }
};

TEST_P(C1KeyTest, OnlyTheCursorKeysStepC1) {
  const KeyStep step = stepC1ByKey(*session, -c1Step, +c1Step);
  EXPECT_EQ(step, GetParam().step);
  EXPECT_EQ(record.c1.value, GetParam().c1);
  // A stepped c1 is kept; any other key leaves the choice as it was.
  EXPECT_EQ(record.c1.mode, step == KeyStep::redraw ? C1Mode::keep : C1Mode::balanceFrom);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, C1KeyTest,
    ::testing::Values(KeyCase{Key::scan(ScanCode::up), KeyStep::redraw, 0.5 - 0.01},
                      KeyCase{Key::scan(ScanCode::down), KeyStep::redraw, 0.5 + 0.01},
                      KeyCase{Key::typed('H'), KeyStep::leave, 0.5}, KeyCase{Key::typed('P'), KeyStep::leave, 0.5},
                      KeyCase{Key::typed('h'), KeyStep::leave, 0.5},
                      KeyCase{Key::scan(ScanCode::left), KeyStep::leave, 0.5},
                      KeyCase{Key::typed('\r'), KeyStep::leave, 0.5}));

// Tests on which nothing sets the scale of a diagram: the curves lie on their
// base line instead of at a height divided by zero.
class ZeroScaleTest : public GraphFrameTest {
 protected:
  ZeroScaleTest() : GraphFrameTest({Key::typed('x')}) {
    record.dataValid = true;
    record.aperture = 200;
    record.focalLength = 1000;
    record.radiusOfCurvature = 2000;
    record.zoneCount = 2;
  }
};

TEST_F(ZeroScaleTest, InterceptCurveLiesOnTheBottomLineWhenEveryReadingEqualsC1) {
  record.zoneEdge = {10, 40, 100};
  record.zoneMeanRadius = {0, 25, 70};
  record.meanReading = {0, 1, 1};
  record.c1 = C1Choice::keep(1);
  showInterceptGraph(*session);
  ASSERT_EQ(session->evaluation.readingMinusC1[1], 0);
  ASSERT_EQ(session->evaluation.readingMinusC1[2], 0);
  // Zones at x = 25 · 6 = 150 and 70 · 6 = 420: the blue segment runs along
  // y = 400 over the green grid line, the ticks reach up to y = 395.
  EXPECT_EQ(pixel(300, 400), 9);
  EXPECT_EQ(pixel(150, 395), 9);
  EXPECT_EQ(pixel(420, 395), 9);
  EXPECT_EQ(pixel(300, 399), 0);
  EXPECT_EQ(pixel(150, 394), 0);
  EXPECT_EQ(pixel(500, 400), 2);  // right of the last zone: the grid line
}

// Readings exactly on the paraboloid with c1 = 0 leave every slope, and so the
// whole wavefront, exactly zero.
class FlatWavefrontTest : public ZeroScaleTest {
 protected:
  FlatWavefrontTest() {
    record.zoneEdge = {0, 75, 125};
    record.zoneMeanRadius = {0, 50, 100};  // x = 300 and 600
    record.meanReading = {0, 1.25, 5};     // 50² / 2000 and 100² / 2000
    record.c1 = C1Choice::keep(0);
  }
};

TEST_F(FlatWavefrontTest, WavefrontCurvesLieOnTheMiddleLine) {
  showWavefrontGraph(*session);
  ASSERT_EQ(session->evaluation.wavefront[1], 0);
  ASSERT_EQ(session->evaluation.wavefront[2], 0);
  EXPECT_EQ(pixel(200, 200), 9);
  EXPECT_EQ(pixel(500, 200), 9);
  EXPECT_EQ(pixel(300, 195), 9);
  EXPECT_EQ(pixel(200, 199), 0);
  EXPECT_EQ(pixel(200, 201), 0);
}

TEST_F(FlatWavefrontTest, WavefrontErrorGraphSaysTheFigureCannotBeMeasured) {
  showWavefrontErrorGraph(*session);
  ASSERT_FALSE(session->evaluation.wavefrontErrorMeasurable);
  EXPECT_EQ(rowText(2, 3, 43), "Blau: Wellenfrontfehler max.: nicht messbar");
  // errorMax is 0: the lower white line lies on y = 200 under the orange line
  // and the blue curve of zero error, the upper one at y = 52.
  EXPECT_EQ(pixel(450, 200), 9);
  EXPECT_EQ(pixel(450, 199), 0);
  EXPECT_EQ(pixel(450, 52), 15);
}

// The longitudinal and transverse graphs run the full evaluation, which
// balances an unbalanced c1, only while no aberration graph has been opened in
// the run; after that they only recompute the zones with the c1 in force.
class AberrationGraphsTest : public ZeroScaleTest {
 protected:
  AberrationGraphsTest() {
    record.zoneEdge = {10, 40, 100};
    record.zoneMeanRadius = {0, 25, 70};
    record.meanReading = {0, 1.2, 3.1};
    record.c1 = C1Choice::balanceFrom(0);
  }
};

TEST_F(AberrationGraphsTest, FirstOpeningEvaluatesAndSetsTheFlag) {
  showLongitudinalGraph(*session);
  EXPECT_TRUE(session->aberrationGraphsEvaluated);
  EXPECT_EQ(session->evaluation.balancing, BalancingEnd::converged);
  EXPECT_EQ(record.c1.mode, C1Mode::keep);
  EXPECT_NE(record.c1.value, 0);
}

TEST_F(AberrationGraphsTest, LaterOpeningsOnlyRecomputeTheZones) {
  session->aberrationGraphsEvaluated = true;
  showTransverseGraph(*session);
  EXPECT_TRUE(record.c1.balances());
  EXPECT_EQ(session->evaluation.c1, 0);
  // transverseAberrationPerRo of zone 2 with c1 = 0: (3.1 − 70² / 2000) · 70 /
  // 4000 · 1000 / 3.416 = 3.33, recomputed without the full evaluation.
  EXPECT_NEAR(session->evaluation.transverseAberrationPerRo[2], 3.33, 0.005);
}

}  // namespace
}  // namespace lumaret
