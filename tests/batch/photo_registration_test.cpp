/*
 * Checks that a simulated shadow image is found again inside an artificial photo, and that
 * pictures without a disc are refused. simulationOfSample computes the image, photoOf places it at
 * a known middle and scale with noise, and writeJpeg stores it; what findDisc and cutOutDisc
 * return is then compared with the numbers the photo was built from. The last test sends such a
 * photo through the batch command and looks at exit status, error text and output file.
 */
#include <gtest/gtest.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>

#include <cmath>
#include <string>

#include "batch/PhotoFile.h"
#include "console/PngImage.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/PhotoRegistration.h"
#include "support/batch_support.h"

namespace lumaret {
namespace {

using testing::runBatch;
using testing::TemporaryDirectory;

const char* const sampleFile = LUMARET_SOURCE_DIR "/daten/S200F6.dat";

// The return type has to stay void, because ASSERT_NE leaves with a plain return; that ends this
// helper only, not the calling test.
void writeJpeg(const std::string& path, const GreyPicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = picture.width;
  info.image_height = picture.height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // The defaults depend on in_color_space and would overwrite the quality, so this call stands
  // between the two.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(picture.grey.data() + info.next_scanline * picture.width);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

// A photo as a phone takes one: the simulation enlarged `scale` times onto a
// darker background, its middle at (x, y), with noise of `noise` grey levels.
GreyPicture photoOf(const ShadowImage& simulation, int width, int height, double x, double y,
                    double scale, double noise) {
  GreyPicture photo{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
  std::uint32_t state = 7;
  const auto uniform = [&state] {
    // The product wraps modulo 2^32. The upper 24 bits divided by 2^24 lie from 0 to just below 1,
    // so 1 - uniform() is never zero and its logarithm below stays finite.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Bilinear in the simulation.
      const double sx = (column + 0.5 - x) / scale + simulation.size / 2.0 - 0.5;
      // Half a pixel is added and taken off because positions refer to pixel centres: with size
      // 128 the middle y maps to 63.5, halfway between samples 63 and 64.
      const double sy = (row + 0.5 - y) / scale + simulation.size / 2.0 - 0.5;
      double value = 0;
      // Interpolation reads one sample further right and down, hence the limit at size - 1. Points
      // outside keep value 0 and come out as background of grey 12.
      if (sx >= 0 && sy >= 0 && sx < simulation.size - 1 && sy < simulation.size - 1) {
        const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
        const double tx = sx - x0, ty = sy - y0;
        value = (1 - ty) * ((1 - tx) * simulation.at(x0, y0) + tx * simulation.at(x0 + 1, y0)) +
                ty * ((1 - tx) * simulation.at(x0, y0 + 1) + tx * simulation.at(x0 + 1, y0 + 1));
      }
      // A normal deviate from two uniform ones.
      const double gauss = std::sqrt(-2 * std::log(1 - uniform())) * std::cos(2 * M_PI * uniform());
      // A value of 1 gives grey 212. Noise can push the sum outside 0 to 255, so it is clamped
      // before the cast to a byte.
      photo.grey[static_cast<std::size_t>(row) * width + column] =
          static_cast<std::uint8_t>(std::clamp(12 + 200 * value + noise * gauss, 0.0, 255.0));
    }
  }
  return photo;
}

ShadowImage simulationOfSample(int pixels) {
  const MeasuredSurface surface(ShadowTest{200, 2400, {15, 35, 50, 62, 72, 80, 90, 100},
                                           {2.78, 3.275, 3.0, 3.3, 3.6, 4.0, 4.7}, false});
  KnifeSettings settings;
  settings.knife = 3.3;
  settings.pixels = pixels;
  return knifeEdgeImage(surface, settings);
}

// A photo made from a simulation, moved, enlarged, with noise and as a JPEG:
// its disc is found to 1 % of the radius, and the cut-out differs little.
TEST(PhotoRegistration, ASyntheticPhotoIsRegisteredWithinOnePercentOfTheRadius) {
  TemporaryDirectory directory("lumaret-photo");
  const ShadowImage simulation = simulationOfSample(128);
  const struct {
    int width, height;
    double x, y, scale;
  } cases[] = {{640, 480, 350, 230, 2.7}, {1200, 1600, 580, 820, 9.5}, {300, 300, 140, 155, 1.9}};
  // In the second case the 128-pixel square grows to 1216 pixels around x = 580, so it begins at
  // -28 and is cut by the left edge of the photo.
  for (const auto& c : cases) {
    const std::string path = (directory / "foto.jpg").string();
    writeJpeg(path, photoOf(simulation, c.width, c.height, c.x, c.y, c.scale, 6));
    const GreyPicture photo = readPhoto(path);
    const std::optional<DiscFit> disc = findDisc(photo);
    ASSERT_TRUE(disc.has_value()) << c.width;
    // discFraction is the disc's share of the image side, so half that length times the scale is
    // the radius in photo pixels.
    const double radius = discFraction * 128 / 2 * c.scale;
    EXPECT_NEAR(disc->x, c.x, 0.01 * radius) << c.width;
    EXPECT_NEAR(disc->y, c.y, 0.01 * radius) << c.width;
    EXPECT_NEAR(disc->radius, radius, 0.01 * radius) << c.width;
    EXPECT_LT(meanDifference(cutOutDisc(photo, *disc, 128), simulation), 0.03) << c.width;
  }
}

// Photos of something else: no disc, never a wrong one.
TEST(PhotoRegistration, APhotoOfSomethingElseIsRefused) {
  const int width = 320, height = 240;
  // Calls `brightness` row by row from the top left; the noise case relies on one call for each
  // pixel, as its captured state moves on with each call.
  const auto picture = [&](auto brightness) {
    GreyPicture photo{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) photo.grey[static_cast<std::size_t>(y) * width + x] = brightness(x, y);
    }
    return photo;
  };
  std::uint32_t state = 3;
  const struct {
    const char* what;
    GreyPicture photo;
  } cases[] = {
      {"even grey", picture([](int, int) { return 120; })},
      {"a gradient", picture([](int x, int) { return x * 255 / width; })},
      {"a bright rectangle", picture([](int x, int y) { return x > 60 && x < 260 && y > 40 && y < 200 ? 220 : 20; })},
      {"noise", picture([&state](int, int) {
         state = state * 1664525u + 1013904223u;
         return static_cast<int>(state >> 24);
       })},
      {"a dot too small", picture([](int x, int y) { return std::hypot(x - 100, y - 100) < 5 ? 230 : 10; })},
      {"stripes", picture([](int x, int) { return (x / 20) % 2 ? 230 : 20; })},
  };
  for (const auto& c : cases) EXPECT_FALSE(findDisc(c.photo).has_value()) << c.what;
}

// The good photo gives an output three squares wide. A readable picture without a disc and a text
// named .jpg then both have to end with status 1, the file named in the error text and nothing
// written.
TEST(PhotoRegistration, TheCommandSetsThePhotoBesideOrRefusesIt) {
  TemporaryDirectory directory("lumaret-photo");
  const ShadowImage simulation = simulationOfSample(64);
  const std::string jpeg = (directory / "foto.jpg").string();
  writeJpeg(jpeg, photoOf(simulation, 400, 300, 210, 140, 3.5, 4));
  const std::string rectangle = (directory / "kasten.png").string();
  std::vector<std::uint8_t> grey(200 * 100, 20);
  for (int y = 20; y < 80; ++y) {
    for (int x = 30; x < 170; ++x) grey[y * 200 + x] = 230;
  }
  writeGreyPng(rectangle, 200, 100, grey);
  const std::string text = (directory / "text.jpg").string();
  std::FILE* file = std::fopen(text.c_str(), "w");
  std::fputs("kein Bild", file);
  std::fclose(file);
  const std::string out = (directory / "bild.png").string();

  auto run = runBatch({"schatten", sampleFile, "--messer", "3.3", "--pixel", "64", "--foto", jpeg, "-o", out},
                      directory.path());
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const PngImage image = readPng(out);
  EXPECT_EQ(image.width, 3 * 64);
  EXPECT_EQ(image.height, 64);
  // Left in place, the good run's output would make the exists checks below fail.
  std::filesystem::remove(out);
  for (const std::string& photo : {rectangle, text}) {
    run = runBatch({"schatten", sampleFile, "--messer", "3.3", "--pixel", "64", "--foto", photo, "-o", out},
                   directory.path());
    EXPECT_EQ(run.exitStatus, 1) << photo;
    EXPECT_NE(run.standardError.find(photo), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace lumaret
