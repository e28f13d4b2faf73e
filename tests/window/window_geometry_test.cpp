// Where the surface stands in the window, the window's scale, its title and the
// names of its screenshots.

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "console/window/WindowDevice.h"
#include "base/Version.h"
#include "console/window/WindowGeometry.h"

namespace lumaret {
namespace {

TEST(WindowGeometry, WindowScaleKeepsTheAskedScaleWhereItFits) {
  struct Case {
    int requested, desktopWidth, desktopHeight, expected;
  };
  const std::vector<Case> cases = {
      {2, 1920, 1080, 2},
      {1, 1920, 1080, 1},
      {3, 1920, 1440, 3},
      {3, 1920, 1080, 2},  // 1440 rows do not fit
      {5, 1280, 1024, 2},
      {4, 2560, 1400, 2},  // the height decides
      {2, 1279, 1024, 1},  // one column short of twice the width
      {2, 800, 600, 1},
      {2, 320, 240, 1},    // never below 1
      {2, 0, 0, 2},        // unknown desktop
      {0, 1920, 1080, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowScale(c.requested, c.desktopWidth, c.desktopHeight), c.expected)
        << c.requested << " on " << c.desktopWidth << " x " << c.desktopHeight;
  }
}

TEST(WindowGeometry, SurfaceIsScaledByWholeNumbersAndCentred) {
  struct Case {
    int width, height;
    SurfaceRect expected;
  };
  const std::vector<Case> cases = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1279, 960, {319, 240, 640, 480}},  // one column short of twice
      {1920, 1080, {320, 60, 1280, 960}},  // wide: borders on all sides
      {700, 1000, {30, 260, 640, 480}},    // tall
      {2000, 1500, {40, 30, 1920, 1440}},
      // Smaller than the surface: shrunk with the aspect kept.
      {320, 480, {0, 120, 320, 240}},
      {640, 240, {160, 0, 320, 240}},
      {639, 480, {0, 0, 639, 479}},
      {0, 480, {}},
      {640, -1, {}},
  };
  for (const Case& c : cases) {
    const SurfaceRect rect = surfaceRect(c.width, c.height);
    EXPECT_EQ(rect, c.expected) << c.width << " x " << c.height << " gave " << rect.x << ","
                                << rect.y << " " << rect.width << " x " << rect.height;
  }
}

TEST(WindowDevice, TitleIsTheProgramsNameAndVersion) {
  EXPECT_EQ(std::string(windowTitle), std::string("Lumaret ") + versionText);
}

TEST(WindowDevice, ScreenshotNamesFollowDateAndTime) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 4;
  when.tm_hour = 8;
  when.tm_min = 5;
  when.tm_sec = 9;
  EXPECT_EQ(screenshotFileName(when, 1), "bildschirm-20261204-080509.png");
  EXPECT_EQ(screenshotFileName(when, 2), "bildschirm-20261204-080509-2.png");
  EXPECT_EQ(screenshotFileName(when, 13), "bildschirm-20261204-080509-13.png");
}

}  // namespace
}  // namespace lumaret
