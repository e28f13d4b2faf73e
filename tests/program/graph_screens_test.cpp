// The five diagrams opened from the evaluation menu of the real program, run
// headless. The expected pixels and texts are worked out from the formulas of
// each diagram for the sample test below, not taken from the program.
//
// graph_sample.dat: D = 200, f = 1000, R = 2000, fixed light source, four
// zones with edges 4, 40, 60, 80, 100, mean radii Hm = 22, 50, 70, 90 and mean
// readings 0.30, 1.45, 2.47, 3.95. xScale = 1200 / 200 = 6, so the zones lie at
// x = 132, 300, 420, 540. Ro = 0.6832 · 1000 / 200 = 3.416 µm. Balancing ends
// at c1 = 6.871470111953529e-3 mm, and from it:
//   readingMinusC1 = 0.29313, 1.44313, 2.46313, 3.94313
//   idealReading   = 0.242, 1.25, 2.45, 4.05; toleranceUpper[4] = 4.20182
//   longitudinalAberration = 0.05113, 0.19313, 0.01313, −0.10687
//   diffractionTolerance   = 0.62109, 0.27328, 0.19520, 0.15182
//   transverseAberrationPerRo = 0.08232, 0.70671, 0.06726, −0.70393
//   wavefront (nm) = −10.1234, −58.4056, −63.0006, −14.9084
//   referenceParabola (nm) = −2.3653, −5.3517, −9.5328, −14.9084
//   wavefrontError (waves) = 0.01385, 0.09474, 0.09548, 0; figure 10.4736

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/Cp437.h"
#include "support/ProgramRun.h"
#include "support/ScreenRows.h"

namespace lumaret {
namespace {

using testing::ProgramInput;
using testing::ProgramRun;
using testing::readFileBytes;

constexpr int green = 2, orange = 6, blue = 9, white = 15, black = 0;

// Title screen, the directory kept, then the sample loaded from the main menu
// and the evaluation menu opened.
std::string openEvaluationMenu(const std::string& file) { return " \n1" + file + "\n6"; }

ProgramRun runWith(const std::string& file, const std::string& keys) {
  ProgramInput input;
  input.dataFiles[file + ".dat"] =
      readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/tests/data/" + file + ".dat");
  input.keys = openEvaluationMenu(file) + keys;
  return testing::runProgram(input);
}

// Row `rowNumber` (from 1) of a text dump.
std::string row(const std::string& screen, int rowNumber) {
  return testing::screenRows(screen).at(static_cast<std::size_t>(rowNumber - 1));
}

// An 80-column row built from texts (UTF-8) at their columns, later ones
// covering earlier ones, with trailing blanks cut as the dump cuts them.
std::string cells(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string line(80, ' ');
  for (const auto& [column, text] : pieces) {
    const std::string bytes = cp437(text);
    line.replace(static_cast<std::size_t>(column - 1), bytes.size(), bytes);
  }
  return utf8FromCp437(line.substr(0, line.find_last_not_of(' ') + 1));
}

// The index of the first dump whose text holds `marker`, from `from` on.
std::size_t screenWith(const ProgramRun& run, const std::string& marker, std::size_t from = 0) {
  for (std::size_t i = from; i < run.screens.size(); ++i) {
    if (run.screens[i].find(marker) != std::string::npos) return i;
  }
  ADD_FAILURE() << "no screen holds \"" << marker << "\"\n" << run.describe();
  return run.screens.size();
}

class Picture {
 public:
  Picture(const ProgramRun& run, std::size_t index) : colours_(run.screenColours(index)) {}
  int at(int x, int y) const { return colours_.at(static_cast<std::size_t>(y) * 640 + x); }
  // Whether any pixel of `colour` lies in x ≥ fromX, fromY ≤ y < toY.
  bool anyIn(int colour, int fromX, int fromY, int toY) const {
    for (int y = fromY; y < toY; ++y) {
      for (int x = fromX; x < 640; ++x) {
        if (at(x, y) == colour) return true;
      }
    }
    return false;
  }

 private:
  std::vector<std::uint8_t> colours_;
};

// The plot below the legend rows: text rows 5 to 25.
constexpr int plotTop = 64;
constexpr int plotEnd = 400;

TEST(InterceptGraph, ShowsBandCurveLegendAndTableThenStepsC1ThroughThreeRedraws) {
  const ProgramRun run = runWith("graph_sample", "3{UP}{UP}{UP}x1");
  ASSERT_EQ(run.exitStatus, 3) << run.describe();
  const std::size_t first = screenWith(run, "Blau: Schnittweitendifferenz");
  ASSERT_LT(first + 4, run.screens.size());
  const std::string& screen = run.screens[first];

  EXPECT_EQ(row(screen, 2), "  Blau: Schnittweitendifferenz         C= 6.871470111953529D-03");
  EXPECT_EQ(row(screen, 3), "  Weiß: Beugungsgrenze Ro =  3.42 [µ]");
  EXPECT_EQ(row(screen, 4), "  C1 verändern mit ↑↓");
  // Columns Hm · 150 / 200 = 16.5, 37.5, 52.5, 67.5, rounded halves to even:
  // 16, 38, 52, 68. The captions come after the values and cover them.
  EXPECT_EQ(
      row(screen, 26),
      cells({{16, " 0.24"}, {38, " 1.25"}, {52, " 2.45"}, {68, " 4.05"}, {1, "Sollwert [mm]"}}));
  EXPECT_EQ(
      row(screen, 27),
      cells({{16, " 0.29"}, {38, " 1.44"}, {52, " 2.46"}, {68, " 3.94"}, {1, "Istwert [mm]"}}));
  EXPECT_EQ(
      row(screen, 28),
      cells(
          {{16, " 22.0"}, {38, " 50.0"}, {52, " 70.0"}, {68, " 90.0"}, {1, "Mtl.Zonenrad.[mm]"}}));

  const Picture picture(run, first);
  EXPECT_EQ(picture.at(560, 100), green);
  EXPECT_EQ(picture.at(560, 300), green);
  EXPECT_EQ(picture.at(2, 350), green);
  EXPECT_EQ(picture.at(600, 350), green);
  // scaleMax = toleranceUpper[4] = 4.20182, yScale = 400 / 4.20182 = 95.1968.
  // Zone 3 of the blue curve: y = 400 − 2.46313 · 95.1968 = 165.52, pixel 166,
  // its tick from 161 to 171.
  EXPECT_EQ(picture.at(420, 161), blue);
  EXPECT_EQ(picture.at(420, 171), blue);
  EXPECT_EQ(picture.at(420, 160), black);
  EXPECT_EQ(picture.at(420, 172), black);
  // The band's upper edge at zone 4 reaches the top line: 400 − 4.20182 · 95.1968 = 0.
  EXPECT_EQ(picture.at(540, 5), white);

  // Each cursor-up key lowers c1 by 0.01 and draws everything anew.
  EXPECT_EQ(row(run.screens[first + 1], 2),
            "  Blau: Schnittweitendifferenz         C=-3.128529888046471D-03");
  EXPECT_EQ(row(run.screens[first + 2], 2),
            "  Blau: Schnittweitendifferenz         C=-1.312852988804647D-02");
  EXPECT_EQ(row(run.screens[first + 3], 2),
            "  Blau: Schnittweitendifferenz         C=-2.312852988804647D-02");
  // readingMinusC1[3] is now 2.49313: y = 400 − 2.49313 · 95.1968 = 162.66, pixel 163.
  const Picture stepped(run, first + 3);
  EXPECT_EQ(stepped.at(420, 158), blue);
  EXPECT_EQ(stepped.at(420, 168), blue);
  EXPECT_EQ(stepped.at(420, 169), black);

  // The report opened afterwards shows the lowered c1.
  const std::size_t report = screenWith(run, "c1       ", first + 4);
  ASSERT_LT(report, run.screens.size());
  EXPECT_NE(run.screens[report].find("c1       -0.02 [mm]"), std::string::npos)
      << run.screens[report];
}

TEST(LongitudinalGraph, ShowsBandAroundTheMiddleLineAndAZoneNumberAlone) {
  const ProgramRun run = runWith("graph_sample", "4x");
  const std::size_t index = screenWith(run, "Blau: Längsaberration");
  ASSERT_LT(index, run.screens.size());
  const std::string& screen = run.screens[index];

  EXPECT_EQ(row(screen, 2), "  Blau: Längsaberration                C= 6.871470111953529D-03");
  EXPECT_EQ(row(screen, 3), "  Weiß: Beugungsgrenze Ro =  3.42 [µ]");
  EXPECT_EQ(row(screen, 4), "  C1 verändern mit ↑↓");
  // Columns Hm · 146 / 200 = 16.06, 36.5, 51.1, 65.7: 16, 36, 51, 66. Zone 1
  // (Hm · 150 / 200 = 16.5, between the limits 15 and 18) shows its number alone.
  EXPECT_EQ(row(screen, 26),
            cells({{1, "Zone #"}, {16, "   1"}, {36, "   2"}, {51, "   3"}, {66, "   4"}}));
  EXPECT_EQ(row(screen, 27),
            cells({{1, "Längsaberr.[mm]"}, {36, " 0.19"}, {51, " 0.01"}, {66, "-0.11"}}));
  EXPECT_EQ(row(screen, 28),
            cells({{1, "Mtl.Zonenrad.[mm]"}, {36, " 50.0"}, {51, " 70.0"}, {66, " 90.0"}}));

  const Picture picture(run, index);
  EXPECT_EQ(picture.at(560, 100), green);
  EXPECT_EQ(picture.at(560, 200), green);
  // scaleMax = diffractionTolerance[1] = 0.62109, yScale = 200 / 0.62109 = 322.014.
  // Zone 2 of the blue curve: y = 200 − 0.19313 · 322.014 = 137.81, pixel 138.
  EXPECT_EQ(picture.at(300, 133), blue);
  EXPECT_EQ(picture.at(300, 143), blue);
  EXPECT_EQ(picture.at(300, 132), black);
  // The band edges at zone 1 touch the top and bottom lines.
  EXPECT_EQ(picture.at(132, 5), white);
  EXPECT_EQ(picture.at(132, 395), white);
  // Upper band edge at zone 2: y = 200 − 0.27328 · 322.014 = 112.
  EXPECT_EQ(picture.at(300, 107), white);
  EXPECT_EQ(picture.at(300, 117), white);
}

TEST(TransverseGraph, DrawsWhiteLimitLinesAtOneRoAndTheCurveOnAFixedScale) {
  const ProgramRun run = runWith("graph_sample", "5x");
  const std::size_t index = screenWith(run, "Blau: Queraberration");
  ASSERT_LT(index, run.screens.size());
  const std::string& screen = run.screens[index];

  EXPECT_EQ(row(screen, 2), "  Blau: Queraberration");
  EXPECT_EQ(row(screen, 3), "  Weiß: Beugungsgrenze Ro =  3.42 [µ]  C= 6.871470111953529D-03");
  EXPECT_EQ(row(screen, 26),
            cells({{1, "Zone #"}, {16, "   1"}, {36, "   2"}, {51, "   3"}, {66, "   4"}}));
  EXPECT_EQ(row(screen, 27),
            cells({{1, "Queraberration/Ro"}, {36, " 0.71"}, {51, " 0.07"}, {66, "-0.70"}}));
  EXPECT_EQ(row(screen, 28),
            cells({{1, "Mtl.Zonenrad.[mm]"}, {36, " 50.0"}, {51, " 70.0"}, {66, " 90.0"}}));

  const Picture picture(run, index);
  EXPECT_EQ(picture.at(560, 100), white);
  EXPECT_EQ(picture.at(560, 300), white);
  EXPECT_EQ(picture.at(560, 0), green);
  EXPECT_EQ(picture.at(560, 200), green);
  EXPECT_EQ(picture.at(2, 350), green);
  // Zone 2: y = 200 − 0.70671 · 100 = 129.33, pixel 129; zone 4: 200 + 70.39 = 270.39.
  EXPECT_EQ(picture.at(300, 124), blue);
  EXPECT_EQ(picture.at(300, 134), blue);
  EXPECT_EQ(picture.at(300, 123), black);
  EXPECT_EQ(picture.at(540, 265), blue);
  EXPECT_EQ(picture.at(540, 275), blue);
}

TEST(WavefrontErrorGraph, DrawsFrameLimitLinesOrangeLineAndTheErrorInWaves) {
  const ProgramRun run = runWith("graph_sample", "6x");
  const std::size_t index = screenWith(run, "Blau: Wellenfrontfehler");
  ASSERT_LT(index, run.screens.size());
  const std::string& screen = run.screens[index];

  EXPECT_EQ(row(screen, 2), "  Blau: Wellenfrontfehler max.: 1/ 10.47 [Lambda]");
  EXPECT_EQ(row(screen, 3), "  Weiß: Beugungsgrenze");
  EXPECT_EQ(row(screen, 4), "  Orange: Referenzparabel (gestreckt)");
  // Columns r · 142 / 200 = 28.4, 42.6, 56.8, 71: 28, 43, 57, 71.
  EXPECT_EQ(row(screen, 26),
            cells({{1, "Zone #"}, {28, "   1"}, {43, "   2"}, {57, "   3"}, {71, "   4"}}));
  EXPECT_EQ(row(screen, 27), cells({{1, "Waveerror [560nm]"},
                                    {28, " 0.014"},
                                    {43, " 0.095"},
                                    {57, " 0.095"},
                                    {71, " 0.000"}}));
  EXPECT_EQ(row(screen, 28), cells({{1, "Äuß.Zonengrenze[mm]"},
                                    {28, "  40.0"},
                                    {43, "  60.0"},
                                    {57, "  80.0"},
                                    {71, " 100.0"}}));

  const Picture picture(run, index);
  // The frame: left edge at x = 1, right at 600, top and bottom; no inner lines.
  EXPECT_EQ(picture.at(1, 300), green);
  EXPECT_EQ(picture.at(0, 300), black);
  EXPECT_EQ(picture.at(2, 300), black);
  EXPECT_EQ(picture.at(600, 300), green);
  EXPECT_EQ(picture.at(560, 0), green);
  EXPECT_EQ(picture.at(520, 400), green);  // between the zone numbers of row 26
  EXPECT_EQ(picture.at(560, 300), black);
  // yScale = 150 / 0.00014; errorMax = 5.34678e-5 mm gives 57.29 pixels: the
  // white lines at 257.29 and 109.29, the orange one at 200.
  EXPECT_EQ(picture.at(580, 257), white);
  EXPECT_EQ(picture.at(580, 109), white);
  EXPECT_EQ(picture.at(580, 200), orange);
  EXPECT_EQ(picture.at(580, 256), black);
  // Zone 2, plus form: y = 200 + 5.30538e-5 · 150 / 0.00014 = 256.84, pixel 257.
  EXPECT_EQ(picture.at(300, 252), blue);
  EXPECT_EQ(picture.at(300, 262), blue);
  EXPECT_EQ(picture.at(300, 251), black);
  // Zone 1: 200 + 7.75817e-6 · 150 / 0.00014 = 208.31, pixel 208.
  EXPECT_EQ(picture.at(132, 203), blue);
  EXPECT_EQ(picture.at(132, 213), blue);
}

TEST(WavefrontGraph, OpensByTheDegreeSignAndItsUpKeyRaisesC1) {
  const ProgramRun run = runWith("graph_sample", "°{UP}x");
  const std::size_t index = screenWith(run, "Blau: Wellenfront");
  ASSERT_LT(index + 1, run.screens.size());
  const std::string& screen = run.screens[index];

  EXPECT_EQ(row(screen, 2), "  Blau: Wellenfront");
  EXPECT_EQ(row(screen, 3), "  Weiß: Referenzparabel                C= 6.871470111953529D-03");
  EXPECT_EQ(row(screen, 4), "  C1 verändern mit ↑↓");
  EXPECT_EQ(row(screen, 26),
            cells({{1, "Zone #"}, {28, "   1  "}, {43, "   2  "}, {57, "   3  "}, {71, "   4  "}}));
  EXPECT_EQ(row(screen, 27), cells({{1, "Wavefront[nm]"},
                                    {28, "-10.123"},
                                    {43, "-58.406"},
                                    {57, "-63.001"},
                                    {71, "-14.908"}}));
  EXPECT_EQ(row(screen, 28), cells({{1, "Referenzparabel[nm]"},
                                    {28, " -2.365"},
                                    {43, " -5.352"},
                                    {57, " -9.533"},
                                    {71, "-14.908"}}));

  const Picture picture(run, index);
  EXPECT_EQ(picture.at(560, 100), green);
  // scaleMax = |wavefront[3]| = 63.0006 nm, yScale = 200 / 6.30006e-5 mm.
  // Zone 2 of the wavefront: y = 200 + 58.4056 / 63.0006 · 200 = 385.41, pixel 385;
  // of the reference parabola: 200 + 5.3517 / 63.0006 · 200 = 216.99, pixel 217.
  EXPECT_EQ(picture.at(300, 380), blue);
  EXPECT_EQ(picture.at(300, 390), blue);
  EXPECT_EQ(picture.at(300, 379), black);
  EXPECT_EQ(picture.at(300, 212), white);
  EXPECT_EQ(picture.at(300, 222), white);
  // Both curves start at entry 0, x = 0, on the middle line.
  EXPECT_EQ(picture.at(0, 195), blue);
  EXPECT_EQ(picture.at(0, 205), blue);

  // Here cursor up raises c1 by 0.01.
  EXPECT_EQ(row(run.screens[index + 1], 3),
            "  Weiß: Referenzparabel                C= 1.687147011195353D-02");
}

// graph_onezone.dat: one zone with edges 0 and 100 (Hm = 50, x = 300).
TEST(OneZone, AberrationGraphsDrawNoCurveWavefrontGraphsOneSegment) {
  const ProgramRun run = runWith("graph_onezone", "3x4x5x°x6x");
  ASSERT_EQ(run.exitStatus, 3) << run.describe();

  const std::size_t intercept = screenWith(run, "Blau: Schnittweitendifferenz");
  const std::size_t longitudinal = screenWith(run, "Blau: Längsaberration");
  const std::size_t transverse = screenWith(run, "Blau: Queraberration");
  const std::size_t wavefront = screenWith(run, "Blau: Wellenfront\n");
  const std::size_t error = screenWith(run, "Blau: Wellenfrontfehler");
  ASSERT_LT(error, run.screens.size());

  for (std::size_t index : {intercept, longitudinal}) {
    const Picture picture(run, index);
    EXPECT_FALSE(picture.anyIn(blue, 0, plotTop, plotEnd)) << index;
    EXPECT_FALSE(picture.anyIn(white, 0, plotTop, plotEnd)) << index;
    EXPECT_EQ(picture.at(560, 300), green);
  }
  const Picture transversePicture(run, transverse);
  EXPECT_FALSE(transversePicture.anyIn(blue, 0, plotTop, plotEnd));
  EXPECT_EQ(transversePicture.at(560, 300), white);
  // The zone table still shows zone 1 (Hm · 150 / 200 = 37.5).
  EXPECT_EQ(row(run.screens[intercept], 28), cells({{1, "Mtl.Zonenrad.[mm]"}, {38, " 50.0"}}));

  // One segment from entry 0 at (0, 200) to zone 1 at x = 300, nothing beyond.
  const Picture wavefrontPicture(run, wavefront);
  EXPECT_EQ(wavefrontPicture.at(0, 195), blue);
  EXPECT_EQ(wavefrontPicture.at(0, 205), blue);
  EXPECT_FALSE(wavefrontPicture.anyIn(blue, 302, plotTop, plotEnd));

  // The error is zero at both edges: the curve runs along the orange line.
  const Picture errorPicture(run, error);
  EXPECT_EQ(errorPicture.at(150, 200), blue);
  EXPECT_EQ(errorPicture.at(0, 195), blue);
  EXPECT_EQ(errorPicture.at(300, 205), blue);
  EXPECT_EQ(errorPicture.at(450, 200), orange);
  EXPECT_EQ(row(run.screens[error], 2), "  Blau: Wellenfrontfehler max.: nicht messbar");
}

}  // namespace
}  // namespace lumaret
