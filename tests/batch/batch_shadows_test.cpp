/*
 * Checks the knife-edge pictures and Ronchigrams both through the library and through the batch
 * commands "schatten" and "ronchi". The library tests load a sample, turn its record into a
 * ShadowTest, build a MeasuredSurface from that and render pictures, which are judged by the
 * balance of a zone's halves or against a reference renderer. The command tests run the program in
 * a temporary directory and look at its exit status, its messages and the PNG it leaves or must
 * not leave.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <utility>
#include <string>

#include "batch/BatchTest.h"
#include "console/PngImage.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/Ronchigram.h"
#include "shadows/ShadowTestOf.h"
#include "support/batch_support.h"
#include "support/shadow_reference.h"
#include "support/shadow_support.h"

namespace lumaret {
namespace {

using testing::halfMeans;
using testing::runBatch;
using testing::TemporaryDirectory;

// The path starts at the source directory, so it still holds when a command runs in a temporary
// directory.
std::string sample(const std::string& name) {
  return std::string(LUMARET_SOURCE_DIR) + "/daten/" + name + ".dat";
}

// Every zone of every sample, as measured and as the paraboloid of its
// ideal readings: the zone's halves balance best with the knife at the
// zone's mean reading, better than 0.1 mm either side.
TEST(BatchShadows, EveryZoneOfTheSamplesNullsAtItsReading) {
  for (const char* name : {"S150F8", "S200F6", "S300F5"}) {
    const BatchTest test(sample(name), std::nullopt);
    for (bool ideal : {false, true}) {
      // Made afresh on each pass, so the ideal readings written below do not carry over into
      // another one.
      ShadowTest shadows = shadowTestOf(test.record());
      if (ideal) {
        for (int k = 1; k <= test.record().zoneCount; ++k) {
          // idealReading counts zones from 1 and meanReadings from 0. The ideal readings are
          // relative to c1, which is added to put them on the scale of the measured ones.
          shadows.meanReadings[k - 1] = test.evaluation().idealReading[k] + test.evaluation().c1;
        }
      }
      // Must be built after the readings are replaced, or the ideal pass would test the measured
      // surface again.
      const MeasuredSurface surface(shadows);
      for (int k = 1; k <= surface.zoneCount(); ++k) {
        double balance[3];
        for (int step = -1; step <= 1; ++step) {
          KnifeSettings settings;
          settings.knife = surface.zoneReading(k) + 0.1 * step;
          settings.pixels = 128;
          // Steps -1, 0 and 1 land in balance[0], [1] and [2], so [1] is the knife at the zone's
          // own reading. Zone k lies between edges k - 1 and k.
          balance[step + 1] = halfMeans(knifeEdgeImage(surface, settings), shadows.aperture,
                                        shadows.zoneEdges[k - 1], shadows.zoneEdges[k])
                                  .balance();
        }
        const std::string where = std::string(name) + (ideal ? " ideal" : "") + " zone " + std::to_string(k);
        // Absolute values are compared because the balance may tip to either side. The comparison
        // is strict, so a knife position 0.1 mm off that balances equally well fails the test.
        EXPECT_LT(std::abs(balance[1]), std::abs(balance[0])) << where;
        EXPECT_LT(std::abs(balance[1]), std::abs(balance[2])) << where;
      }
    }
  }
}

TEST(BatchShadows, WriteGreyPicturesOfTheSizeAskedFor) {
  TemporaryDirectory directory("lumaret-shadows");
  const std::string out = (directory / "bild.png").string();
  const struct {
    // The cases mix the German and English names of command and options, so both spellings must
    // lead to a picture.
    std::vector<std::string> arguments;
  } cases[] = {
      {{"schatten", sample("S200F6"), "--messer", "2.3", "--pixel", "64", "-o", out}},
      {{"shadow", sample("S200F6"), "--knife", "2.3", "--lateral", "0.01", "--pixels", "64", "-o", out}},
      {{"ronchi", sample("S150F8"), "--gitter", "100", "--abstand", "-5", "--pixel", "64", "-o", out}},
  };
  for (const auto& c : cases) {
    // All cases write to the same path. Without this, a picture left by the case before could pass
    // for the one this command failed to write. On the first pass there is nothing to remove,
    // which is no error.
    std::filesystem::remove(out);
    const auto run = runBatch(c.arguments, directory.path());
    // Stops here on failure, since the checks below need the picture.
    ASSERT_EQ(run.exitStatus, 0) << c.arguments[0] << run.standardError;
    const PngImage image = readPng(out);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    // A dark corner, a lit mirror, grey throughout.
    EXPECT_LT(image.rgb[0], 10);
    // One bright sample is enough to show that the picture is not black all over, which the corner
    // check alone would accept.
    EXPECT_GT(*std::max_element(image.rgb.begin(), image.rgb.end()), 100);
    // The samples lie three to a pixel, so i steps from red to red; a pixel is grey when its green
    // and blue equal its red.
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
      ASSERT_EQ(image.rgb[i], image.rgb[i + 1]);
      ASSERT_EQ(image.rgb[i], image.rgb[i + 2]);
    }
  }
}

// Status 2 stands for a faulty command line, status 1 for a test file that cannot be read. A
// missing option is reported by its English name even after a German command, a bad value by the
// option as typed.
TEST(BatchShadows, RefuseIncompleteOrImpossibleRequests) {
  TemporaryDirectory directory("lumaret-shadows");
  const std::string out = (directory / "bild.png").string();
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"schatten", sample("S200F6"), "-o", out}, 2, "--knife is missing"},
      {{"schatten", sample("S200F6"), "--messer", "2"}, 2, "-o"},
      {{"schatten", sample("S200F6"), "--messer", "x", "-o", out}, 2, "--messer"},
      {{"schatten", sample("S200F6"), "--messer", "2", "--pixel", "8", "-o", out}, 2, "--pixel"},
      {{"schatten", sample("S200F6"), "--messer", "2", "--spalt", "-1", "-o", out}, 2, "--spalt"},
      {{"ronchi", sample("S200F6"), "--abstand", "5", "-o", out}, 2, "--grating is missing"},
      {{"ronchi", sample("S200F6"), "--gitter", "0", "--abstand", "5", "-o", out}, 2, "--gitter"},
      {{"ronchi", sample("S200F6"), "--gitter", "100", "-o", out}, 2, "--offset is missing"},
      {{"schatten", (directory / "fehlt.dat").string(), "--messer", "2", "-o", out}, 1, "fehlt"},
  };
  for (const auto& c : cases) {
    const auto run = runBatch(c.arguments, directory.path());
    EXPECT_EQ(run.exitStatus, c.status) << c.message;
    EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
    // No case may create the picture, so the shared path needs no clearing between runs.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

// A test the picture cannot be made of (a zone edge beyond the rim) is named
// with its reason in the messages' language, German included.
TEST(BatchShadows, TheReasonOfAnImpossiblePictureFollowsTheLocale) {
  TemporaryDirectory directory("lumaret-shadows");
  std::string test = testing::sampleBytes("S200F6");
  // Shrinks the aperture in the header from 200 to 150 mm and leaves the zone edges of the larger
  // mirror, so the outer ones pass the new rim at 75 mm. If the sample no longer held ",200,",
  // replace would throw and the test fail rather than run on unchanged data.
  test.replace(test.find(",200,"), 5, ",150,");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program reads it. Binary mode keeps the sample's line ends.
  std::ofstream(directory / "rand.dat", std::ios::binary) << test;
  for (const auto& [lang, reason] :
       {std::pair<const char*, const char*>{"C", "no shadow picture: a zone edge lies beyond the rim\n"},
        {"de_DE.UTF-8", "kein Schattenbild: eine Zonengrenze liegt jenseits des Randes\n"}}) {
    const testing::MessagesLocale locale(lang);
    // The file is given relative to the working directory, so the message names plain "rand.dat"
    // and can be compared in full.
    const auto run = runBatch({"schatten", "rand.dat", "--messer", "2", "--pixel", "32", "-o", "bild.png"},
                              directory.path());
    EXPECT_EQ(run.exitStatus, 1) << lang;
    EXPECT_EQ(run.standardError, std::string("lumaret: rand.dat: ") + reason) << lang;
  }
}

// The samples' pictures as the test record shows them (every zone's view at
// 128 pixels, the Ronchigram at 320) against the straightforward computation:
// the same grey levels, but for one level in a few pixels where sums are
// taken in another order.
TEST(BatchShadows, TheSamplesPicturesEqualTheStraightforwardOnes) {
  // The counts run over all pictures of all samples; the limits at the end apply to the total, not
  // to each picture.
  std::size_t pixels = 0, differing = 0;
  int largest = 0;
  const auto compare = [&](const ShadowImage& fast, const ShadowImage& reference) {
    const auto difference = testing::greyDifference(fast, reference);
    pixels += difference.pixels;
    differing += difference.differing;
    largest = std::max(largest, difference.largest);
  };
  for (const char* name : {"S150F8", "S200F6", "S300F5"}) {
    const BatchTest test(sample(name), std::nullopt);
    const MeasuredSurface surface(shadowTestOf(test.record()));
    for (int k = 1; k <= surface.zoneCount(); ++k) {
      KnifeSettings settings;
      settings.knife = surface.zoneReading(k);
      settings.pixels = 128;
      compare(knifeEdgeImage(surface, settings), testing::referenceKnifeEdgeImage(surface, settings));
    }
    // Offsets of both signs put the grating on either side of its zero position.
    for (double offset : {-8.0, -3.0, 2.0}) {
      RonchiSettings settings;
      settings.pixels = 320;
      settings.offset = offset;
      compare(ronchigram(surface, settings), testing::referenceRonchigram(surface, settings));
    }
  }
  EXPECT_LE(largest, 1);
  // At most one pixel in a thousand may differ: of 1,000,000 compared, 1000 pass and 1001 fail.
  // The check above holds each of them to a single grey level.
  EXPECT_LE(static_cast<double>(differing), 1e-3 * static_cast<double>(pixels)) << differing << " of " << pixels;
}

}  // namespace
}  // namespace lumaret
