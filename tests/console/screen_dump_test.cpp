/*
 * Checks screen dumps at two levels. The first two tests fill a Surface by hand and examine its
 * text form and the numbered .txt and .png files written from it. The last drives a headless
 * Console with scripted keys and checks which numbered files its key waits and its finish leave
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/Console.h"
#include "base/Cp437.h"
#include "console/ScreenDump.h"
#include "console/SystemCalls.h"
#include "support/ProgramRun.h"
#include "support/Palette.h"

namespace lumaret {
namespace {

// Rows count from 1, and every row ends in a newline even when empty, so the result always holds
// 30 newlines.
std::string thirtyRows(const std::string& first, int firstRow = 1) {
  std::string text;
  for (int row = 1; row <= 30; ++row) text += (row == firstRow ? first : "") + "\n";
  return text;
}

TEST(ScreenDump, TextIsThirtyRowsOfUtf8WithTrailingBlanksCut) {
  Surface surface;
  EXPECT_EQ(screenDumpText(surface), thirtyRows(""));

  const std::string umlauts = cp437("Menü µ°");
  for (std::size_t i = 0; i < umlauts.size(); ++i) {
    surface.putCharacter(3, static_cast<int>(i) + 2, static_cast<std::uint8_t>(umlauts[i]), 15);
  }
  surface.putCharacter(3, 20, ' ', 15);  // a written blank at the end is cut too
  surface.putCharacter(30, 80, '*', 2);
  const std::string text = screenDumpText(surface);
  // The text starts in column 2, so the untouched column 1 comes out as a leading space.
  const std::string expected = thirtyRows(" Menü µ°", 3);
  // Searching back from size - 2 skips the final newline and finds the one ending row 29, so only
  // rows 1 to 29 are compared here; row 30 holds the star.
  EXPECT_EQ(text.substr(0, text.rfind('\n', text.size() - 2) + 1),
            expected.substr(0, expected.rfind('\n', expected.size() - 2) + 1));
  EXPECT_TRUE(text.ends_with("\n" + std::string(79, ' ') + "*\n"));
}

TEST(ScreenDump, PictureHasThePaletteColoursAndSurvivesThePngFile) {
  Surface surface;
  for (int colour = 0; colour < 16; ++colour) surface.setPixel(colour, 0, static_cast<std::uint8_t>(colour));
  surface.setPixel(639, 479, 14);
  testing::TemporaryDirectory directory{"lumaret-dump"};
  writeScreenDump(directory.path(), 7, surface);
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "0007.txt"));
  const PngImage image = readPng(directory.path() / "0007.png");
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  const auto at = [&](int x, int y) {
    // Pixels lie row by row, three bytes each: (639, 479) starts at (479 * 640 + 639) * 3 =
    // 921597.
    const std::size_t i = (static_cast<std::size_t>(y) * 640 + x) * 3;
    return Rgb{image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
  };
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(at(colour, 0).red, testing::vgaPalette[colour].red) << colour;
    EXPECT_EQ(at(colour, 0).green, testing::vgaPalette[colour].green) << colour;
    EXPECT_EQ(at(colour, 0).blue, testing::vgaPalette[colour].blue) << colour;
  }
  EXPECT_EQ(at(639, 479).blue, 0x55);  // yellow
  EXPECT_EQ(at(320, 240).red, 0);
  EXPECT_THROW(readPng(directory.path() / "0007.txt"), std::runtime_error);
  EXPECT_THROW(writeScreenDump(directory.path() / "missing", 1, surface), std::runtime_error);
}

TEST(ScreenDump, EveryKeyWaitAndTheEndWriteANumberedDump) {
  testing::TemporaryDirectory directory{"lumaret-dump"};
  {
    ConsoleSettings settings;
    settings.dumps.directory = directory.path();
    settings.script.keys = {Key::typed('a'), Key::typed('b')};
    settings.printer.target = (directory.path() / "printer.txt").string();
    Console console(makeHeadlessDevice(), settings);
    console.setScreenMode();
    console.printText(Channel::screen, "eins");
    EXPECT_EQ(console.waitKey(), Key::typed('a'));
    console.printText(Channel::screen, "zwei");
    EXPECT_EQ(console.waitKey(), Key::typed('b'));
    // Both keys are used up, yet this wait still writes dump 3 before it throws.
    EXPECT_THROW(console.waitKey(), KeyScriptExhausted);
    console.finish();
  }
  EXPECT_EQ(testing::readFileBytes(directory.path() / "0001.txt"), thirtyRows("eins"));
  // No newline was printed after the first word, so the second continues on the same row.
  EXPECT_EQ(testing::readFileBytes(directory.path() / "0002.txt"), thirtyRows("einszwei"));
  EXPECT_EQ(testing::readFileBytes(directory.path() / "0003.txt"), thirtyRows("einszwei"));
  EXPECT_TRUE(std::filesystem::exists(directory.path() / "0004.png"));  // the end
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "0005.txt"));
}

}  // namespace
}  // namespace lumaret
