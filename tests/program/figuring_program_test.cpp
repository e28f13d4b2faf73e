// Mirrors of known shape typed through the data entry of the real program:
// their readings come from ray geometry (support/SyntheticMirror.h), the
// program saves the test, and "figur" and the K screen find the conic again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/SyntheticMirror.h"
#include "support/batch_support.h"

namespace lumaret {
namespace {

using testing::evenEdges;
using testing::ProgramInput;
using testing::ProgramRun;
using testing::runBatch;
using testing::runProgram;
using testing::SyntheticMirror;

// The shortest text that reads back to the same double, as the user may type it.
std::string typed(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The data entry's answers for the mirror: remark, source, D, f, zones (13 and
// more confirmed), the edges, unit mm, one diameter, one measurement, the
// readings. The edges are typed as the readings are computed from them.
std::string dataEntryKeys(const SyntheticMirror& mirror) {
  const int zones = static_cast<int>(mirror.edges.size()) - 1;
  std::vector<std::string> answers{"Synthetisch", mirror.movingSource ? "j" : "n", typed(mirror.aperture),
                                   typed(mirror.focalLength), std::to_string(zones)};
  if (zones > 12) answers.push_back(std::to_string(zones));
  for (double edge : mirror.edges) answers.push_back(typed(edge));
  for (const char* answer : {"1", "1", "1"}) answers.push_back(answer);
  for (double reading : mirror.readings()) answers.push_back(typed(reading));
  std::string keys;
  for (const std::string& answer : answers) keys += answer + "\n";
  return keys;
}

// The mirror typed in and saved as TEST.dat, then `evaluationKeys` in the
// evaluation menu; the run is kept for its files and screens.
ProgramRun enterAndSave(const SyntheticMirror& mirror, const std::string& evaluationKeys = "") {
  ProgramInput input;
  input.dataFiles["LEER.DAT"] = "";
  input.keys = "\n\n2" + dataEntryKeys(mirror) + "3TEST\n";
  if (!evaluationKeys.empty()) input.keys += "6" + evaluationKeys + "8";
  input.keys += "qj";
  return runProgram(input);
}

// The number after "KEY": in a JSON text, from `from` on.
double jsonNumber(const std::string& json, const std::string& key, std::size_t from = 0) {
  const std::size_t at = json.find("\"" + key + "\": ", from);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return NAN;
  return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

std::string jsonText(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\": \"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size() + 5;
  return json.substr(start, json.find('"', start) - start);
}

// "figur --format json" of the saved test.
std::string figureJson(const ProgramRun& run) {
  const testing::BatchRun figure = runBatch({"figur", "--format", "json", "TEST.dat"}, run.dataDirectory);
  EXPECT_EQ(figure.exitStatus, 0) << figure.standardError;
  return figure.standardOutput;
}

// The values of `key` in every zone edge's object, in order.
std::vector<double> zoneValues(const std::string& json, const std::string& key) {
  std::vector<double> values;
  for (std::size_t at = json.find("\"grenze\": "); at != std::string::npos; at = json.find("\"grenze\": ", at + 1)) {
    values.push_back(jsonNumber(json, key, at));
  }
  return values;
}

struct ConicCase {
  double aperture;
  double focalRatio;
  int zones;
  double k;
  bool moving;
};

// From f/3 to f/10, 100 to 500 mm, 5 to 15 zones, K from −1.3 to −0.5.
constexpr ConicCase conicCases[] = {
    {100, 3, 5, -1.3, false},  {500, 10, 15, -0.5, true}, {200, 5, 8, -0.85, true},
    {300, 3, 12, -1.1, false}, {150, 8, 6, -0.6, false},  {400, 4, 10, -1.2, true},
};

TEST(FiguringProgram, RecoversTheConicTypedThroughTheDataEntry) {
  for (const ConicCase& c : conicCases) {
    SCOPED_TRACE(testing::describeCase(c.aperture, c.focalRatio, c.zones, c.k, c.moving));
    SyntheticMirror mirror =
        SyntheticMirror::conic(c.aperture, c.focalRatio, c.zones, c.k, c.moving, c.zones > 10 ? c.aperture / 20 : 0);
    mirror.offset = 12.5;
    const ProgramRun run = enterAndSave(mirror);
    ASSERT_EQ(run.exitStatus, 0) << run.describe();
    const std::string json = figureJson(run);
    EXPECT_NEAR(jsonNumber(json, "konische_konstante"), c.k, 0.01);
    EXPECT_NEAR(jsonNumber(json, "korrektur_prozent"), -100 * c.k, 1);
    for (double rest : zoneValues(json, "rest_nm")) EXPECT_LT(std::fabs(rest), 1);
    for (double removal : zoneValues(json, "abtrag_nm")) EXPECT_GE(removal, 0);
    EXPECT_EQ(jsonText(json, "befund"), c.k < -1.02 ? "ueberkorrigiert" : "unterkorrigiert");
  }
}

// A sphere is not corrected at all; a paraboloid is on target, and the K
// screen of the evaluation menu says so.
TEST(FiguringProgram, SphereAndParaboloid) {
  SyntheticMirror sphere;
  sphere.conicConstant = 0;
  sphere.edges = evenEdges(200, 6);
  const ProgramRun sphereRun = enterAndSave(sphere);
  ASSERT_EQ(sphereRun.exitStatus, 0) << sphereRun.describe();
  const std::string sphereJson = figureJson(sphereRun);
  EXPECT_NEAR(jsonNumber(sphereJson, "konische_konstante"), 0, 1e-6);
  EXPECT_NEAR(jsonNumber(sphereJson, "korrektur_prozent"), 0, 1e-4);

  SyntheticMirror paraboloid;
  paraboloid.movingSource = true;
  paraboloid.edges = evenEdges(200, 6);
  const ProgramRun run = enterAndSave(paraboloid, "K ");
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::string json = figureJson(run);
  EXPECT_NEAR(jsonNumber(json, "konische_konstante"), -1, 1e-6);
  EXPECT_EQ(jsonText(json, "befund"), "im_ziel");
  bool shown = false;
  for (const std::string& screen : run.screens) {
    if (screen.find("  Blau: Abtrag [nm]") == std::string::npos) continue;
    shown = true;
    EXPECT_NE(screen.find("\n  K = -1.000  Korrektur 100.0 %"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n  im Ziel (Ziel K = -1.000)"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Abtrag [nm]"), std::string::npos);
  }
  EXPECT_TRUE(shown);
}

// A paraboloid with a ring raised by 50 nm at the outer edge of zone 5: the
// glass to remove peaks there and the residual against the best conic names
// that zone.
TEST(FiguringProgram, OneHighZone) {
  SyntheticMirror mirror;
  mirror.aperture = 250;
  mirror.focalLength = 1500;
  mirror.edges = evenEdges(250, 10);
  mirror.ringCentre = mirror.edges[5];
  mirror.ringHalfWidth = 12.5;
  mirror.ringHeight = 50e-6;
  const ProgramRun run = enterAndSave(mirror);
  ASSERT_EQ(run.exitStatus, 0) << run.describe();
  const std::string json = figureJson(run);
  const std::vector<double> removal = zoneValues(json, "abtrag_nm");
  ASSERT_EQ(removal.size(), 11u);
  EXPECT_EQ(std::max_element(removal.begin(), removal.end()) - removal.begin(), 5);
  EXPECT_EQ(jsonNumber(json, "groesster_rest_zone"), 5);
  EXPECT_NE(json.find("\"hohe_zonen\": [5]"), std::string::npos) << json;
}

}  // namespace
}  // namespace lumaret
