// The program's shadow pictures against the straightforward computation
// (support/shadow_reference.h) on a table of surfaces and settings: the same
// grey levels, but for at most one level in a few pixels where the sums are
// taken in another order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "shadows/GreyPicture.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/Ronchigram.h"
#include "support/shadow_reference.h"
#include "support/shadow_support.h"

namespace lumaret {
namespace {

using testing::greyDifference;
using testing::paraboloidTest;
using testing::referenceKnifeEdgeImage;
using testing::referenceRonchigram;
using testing::sphereTest;

// A 200 mm f/6 mirror: a sphere, a paraboloid, a paraboloid with a turned
// edge, a hole in the middle and a moving source, and a bumpy 13-zone one.
std::vector<std::pair<std::string, ShadowTest>> surfaces() {
  std::vector<std::pair<std::string, ShadowTest>> list;
  list.emplace_back("sphere", sphereTest(200, 2400, 1.5));
  list.emplace_back("paraboloid", paraboloidTest(sphereTest(200, 2400, 0, 6), 0.3));
  ShadowTest turned = paraboloidTest(sphereTest(150, 1800, 0, 8), -0.2);
  turned.meanReadings.back() += 0.8;
  turned.meanReadings[turned.meanReadings.size() - 2] += 0.2;
  turned.zoneEdges.front() = 6;
  turned.movingSource = true;
  list.emplace_back("turned edge, hole, moving source", turned);
  ShadowTest bumpy = paraboloidTest(sphereTest(300, 3000, 0, 13), 0.1);
  for (std::size_t k = 0; k < bumpy.meanReadings.size(); ++k) bumpy.meanReadings[k] += 0.3 * ((k * 7) % 5) / 4.0 - 0.15;
  list.emplace_back("bumpy", bumpy);
  return list;
}

// Largest share of pixels allowed to differ by one grey level.
constexpr double differingShare = 1e-3;

void expectSamePicture(const ShadowImage& fast, const ShadowImage& reference, const std::string& where) {
  const auto difference = greyDifference(fast, reference);
  EXPECT_LE(difference.largest, 1) << where;
  EXPECT_LE(static_cast<double>(difference.differing), differingShare * static_cast<double>(difference.pixels))
      << where << ": " << difference.differing << " of " << difference.pixels;
}

TEST(ShadowReference, KnifeEdgePicturesEqualTheRowByRowTransforms) {
  struct Case {
    int pixels;
    double knifeStep;  // from the zone's reading, mm
    double lateral;
    double sourceWidth;
    int sourcePoints;
    SourceShape shape;
  };
  const Case cases[] = {
      {128, 0, 0, defaultSourceWidth, automaticSourcePoints, SourceShape::slit},  // as on the test record
      {128, 0.4, 0.03, defaultSourceWidth, automaticSourcePoints, SourceShape::pinhole},
      {100, -0.3, -0.05, 0.05, automaticSourcePoints, SourceShape::slit},
      {37, 0, 0, defaultSourceWidth, automaticSourcePoints, SourceShape::slit},  // odd
      {16, 1, 0, 0.5, automaticSourcePoints, SourceShape::pinhole},
      {128, 0, 0.01, 0, automaticSourcePoints, SourceShape::slit},  // one source point
      {96, 0, 0, 1.5, 5, SourceShape::slit},         // steps of many points: whole transforms
      {64, 0, 0, 0.3, 256, SourceShape::pinhole},    // many small steps
      {64, 0, 3, defaultSourceWidth, 0, SourceShape::slit},    // the knife covers everything
      {64, 0, -3, defaultSourceWidth, 0, SourceShape::slit},   // the knife out of the way
      {64, 0, 0.45, 2, 12, SourceShape::slit},                 // the knife beyond part of the source
      {257, 0.1, 0, defaultSourceWidth, automaticSourcePoints, SourceShape::slit},
  };
  for (const auto& [name, test] : surfaces()) {
    const MeasuredSurface surface(test);
    for (const Case& c : cases) {
      for (int zone : {1, surface.zoneCount()}) {
        KnifeSettings settings;
        settings.knife = surface.zoneReading(zone) + c.knifeStep;
        settings.lateral = c.lateral;
        settings.pixels = c.pixels;
        settings.sourceWidth = c.sourceWidth;
        settings.sourcePoints = c.sourcePoints;
        settings.sourceShape = c.shape;
        expectSamePicture(knifeEdgeImage(surface, settings), referenceKnifeEdgeImage(surface, settings),
                          name + ", zone " + std::to_string(zone) + ", " + std::to_string(c.pixels) +
                              " pixels, lateral " + std::to_string(c.lateral) + ", source " +
                              std::to_string(c.sourceWidth) + "/" + std::to_string(c.sourcePoints));
      }
    }
  }
}

TEST(ShadowReference, RonchigramsEqualTheSubsampleBySubsampleSums) {
  struct Case {
    int pixels;
    double lines;
    double offset;
    double sourceWidth;
  };
  const Case cases[] = {
      {320, 100, -6, defaultRonchiSourceWidth},  // as on the test record
      {200, 100, 0, defaultRonchiSourceWidth},
      {61, 50, 4, 0.1},
      {128, 133, -3, 0},  // a point source: clear or dark
      {16, 100, -10, defaultRonchiSourceWidth},
  };
  for (const auto& [name, test] : surfaces()) {
    const MeasuredSurface surface(test);
    for (const Case& c : cases) {
      RonchiSettings settings;
      settings.pixels = c.pixels;
      settings.linesPerInch = c.lines;
      settings.offset = c.offset;
      settings.sourceWidth = c.sourceWidth;
      expectSamePicture(ronchigram(surface, settings), referenceRonchigram(surface, settings),
                        name + ", " + std::to_string(c.pixels) + " pixels, offset " + std::to_string(c.offset));
    }
  }
}

// The grey level is the intensity times 255 rounded half away from zero, 0
// for nothing or less (and NaN), 255 for 1 and more: at the halves and next to
// them, and over the whole range.
TEST(ShadowReference, GreyLevelsAreTheRoundedIntensities) {
  const auto rounded = [](double intensity) {
    return intensity > 0 ? static_cast<int>(std::lround(std::min(intensity, 1.0) * 255)) : 0;
  };
  std::vector<double> intensities = {0.0, -0.0, -1.0, 1.0, 2.0, 1e-300, std::nan(""),
                                     std::numeric_limits<double>::infinity(), 0.5 / 255};
  for (int k = 0; k <= 255; ++k) {
    for (const double level : {k + 0.5, k + 0.0}) {
      const double intensity = level / 255;
      intensities.insert(intensities.end(), {intensity, std::nextafter(intensity, 0.0), std::nextafter(intensity, 2.0)});
    }
  }
  for (int i = 0; i <= 100000; ++i) intensities.push_back(i / 100000.0);
  for (const double intensity : intensities) {
    EXPECT_EQ(greyLevel(intensity), rounded(intensity)) << intensity;
    const float single = static_cast<float>(intensity);
    EXPECT_EQ(greyLevel(single), rounded(single)) << single;
  }
}

}  // namespace
}  // namespace lumaret
