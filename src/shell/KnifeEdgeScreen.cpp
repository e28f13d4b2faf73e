/*
 * Runs an interactive knife-edge view of the evaluated test. The record is evaluated first and
 * turned once into a measured surface; each pass of the loop then computes the knife position, has
 * the shadow image calculated for it, dithers that to four greys and draws picture and legend. The
 * cursor keys change only two step counters, from which the next pass derives everything else, so
 * the session's test data is not touched by moving the knife.
 */
#include "shell/KnifeEdgeScreen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/ScreenText.h"
#include "console/Key.h"
#include "procedures/HelpScreen.h"
#include "procedures/NoDataGuard.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/MeasuredSurface.h"
#include "shadows/ShadowTestOf.h"

namespace lumaret {
namespace {

// Layout: the picture on the left, the legend right of it.
constexpr int pictureLeft = 16;
constexpr int pictureTop = 40;
// Serves both as the drawn size and as the pixel count asked of the image, so the colours handed
// to putImage fill the rectangle exactly. With the top at 40 the picture ends at row 456 of the
// 480.
constexpr int pictureSize = 416;
constexpr int legendColumn = 57;
constexpr int titleRow = 2;
constexpr int knifeRow = 5;
constexpr int lateralRow = 6;
constexpr int zoneRow = 8;
constexpr int zoneReadingRow = 9;
constexpr int keyRows[] = {12, 13, 14};
constexpr const char* valueMask = "##.###";

// The steps of the cursor keys, mm.
constexpr double knifeStep = 0.01;
// The legend shows three decimals, so a single step of 0.002 is still visible there.
constexpr double lateralStep = 0.002;

// Its keys: the knife moved along the axis and across it, and back to the menu.
constexpr std::array<Key, 6> offeredKeys = {Key::scan(ScanCode::left), Key::scan(ScanCode::up),
                                            Key::scan(ScanCode::down), Key::scan(ScanCode::right), Key::typed(13),
                                            helpKey};
constexpr std::array<HelpRow, 3> help = {{
    {"↑ ↓", screenTextLater("Messer um 0,01 mm vor und zurück")},
    {"← →", screenTextLater("Messer um 0,002 mm seitlich")},
    {screenTextLater("jede andere"), screenTextLater("zurück zu Menü 2")},
}};

// The palette's greys from dark to light, and the 4 × 4 ordered dither.
constexpr std::array<std::uint8_t, 4> greys = {0, 8, 7, 15};
// Each number from 0 to 15 occurs once, so the 16 thresholds made from them are evenly spread and
// neighbouring pixels get very different ones.
constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The zone whose reading lies nearest the knife.
int nearestZone(const MeasuredSurface& surface, double knife) {
  // Zones count from 1, and the surface must have at least one. The strict comparison keeps the
  // lower zone number when two readings lie equally far from the knife.
  int nearest = 1;
  for (int k = 2; k <= surface.zoneCount(); ++k) {
    if (std::abs(surface.zoneReading(k) - knife) < std::abs(surface.zoneReading(nearest) - knife)) nearest = k;
  }
  return nearest;
}

void drawLegend(Session& session, const MeasuredSurface& surface, double knife, double lateral) {
  Console& console = session.console;
  console.setColour(session.colours[ColourSlot::text]);
  // Prints one legend row; with withValue false the number passed is ignored, as for the key hints
  // below.
  const auto line = [&](int row, const char* label, double value, bool withValue) {
    console.locate(row, legendColumn);
    console.printText(Channel::screen, screenText(label));
    if (withValue) console.printUsing(Channel::screen, valueMask, value);
  };
  console.locate(titleRow, legendColumn);
  console.printText(Channel::screen, screenText("Schattenbild"));
  line(knifeRow, screenTextLater("Messer   "), knife, true);
  line(lateralRow, screenTextLater("seitlich "), lateral, true);
  const int zone = nearestZone(surface, knife);
  // Half a step is the limit because the knife moves in steps of 0.01: a reading of 5.003 counts
  // as nulled with the knife at 5.00 (0.003 away), but not at 5.01 (0.007 away).
  const bool atNull = std::abs(surface.zoneReading(zone) - knife) < knifeStep / 2;
  console.locate(zoneRow, legendColumn);
  console.printText(Channel::screen, (atNull ? screenText("Nullzone ") : screenText("nächste  ")));
  console.printUsing(Channel::screen, "###", zone);
  line(zoneReadingRow, screenTextLater("Messung  "), surface.zoneReading(zone), true);
  console.setColour(session.colours[ColourSlot::accent]);
  line(keyRows[0], screenTextLater("↑↓ Messer ±0.01"), 0, false);
  line(keyRows[1], screenTextLater("←→ seitlich"), 0, false);
  line(keyRows[2], screenTextLater("andere Taste: zurück"), 0, false);
}

}  // namespace

std::vector<std::uint8_t> ditheredGreys(const ShadowImage& image) {
  std::vector<std::uint8_t> colours(image.values.size());
  for (int row = 0; row < image.size; ++row) {
    for (int column = 0; column < image.size; ++column) {
      // Scales the brightness to 0 to 3, the index range of the greys. A value of 0.5 gives 1.5:
      // index 1 with a remainder of 0.5. The remainder exceeds the thresholds of the cells 0 to 7
      // (the last is 7.5 / 16 = 0.469) but not those of 8 to 15, so half of the pixels take grey 7
      // and half grey 8.
      const double level = std::clamp(static_cast<double>(image.at(column, row)), 0.0, 1.0) * 3;
      int index = static_cast<int>(level);
      if (level - index > (bayer[row % 4][column % 4] + 0.5) / 16) ++index;
      colours[static_cast<std::size_t>(row) * image.size + column] = greys[std::min(index, 3)];
    }
  }
  return colours;
}

void showKnifeEdgeScreen(Session& session) {
  // Has to come before the surface is built, which is made from the session's record.
  evaluateGuarded(session);
  const MeasuredSurface surface(shadowTestOf(session.record));
  // Starts at the middle zone, the lower one for an even count: zone 3 of 5, zone 2 of 4.
  const double start = surface.zoneReading((surface.zoneCount() + 1) / 2);
  // Whole steps are counted instead of adding 0.01 to a position, so rounding errors do not pile
  // up and equal steps there and back give exactly the starting position.
  int knifeSteps = 0;
  int lateralSteps = 0;
  Console& console = session.console;
  for (;;) {
    KnifeSettings settings;
    settings.knife = start + knifeSteps * knifeStep;
    settings.lateral = lateralSteps * lateralStep;
    settings.pixels = pictureSize;
    console.clearScreen();
    console.putImage(pictureLeft, pictureTop, pictureSize, pictureSize,
                     ditheredGreys(knifeEdgeImage(surface, settings)));
    drawLegend(session, surface, settings.knife, settings.lateral);
    // F1 and "?" show the keys over the picture, which stays as it is.
    Key key = console.waitKey(offeredKeys);
    while (isHelpKey(key)) {
      showHelp(session, screenTextLater("Die Tasten des Schattenbildes:"), help);
      key = console.waitKey(offeredKeys);
    }
    if (key.is(ScanCode::up)) {
      ++knifeSteps;
    } else if (key.is(ScanCode::down)) {
      --knifeSteps;
    } else if (key.is(ScanCode::right)) {
      ++lateralSteps;
    } else if (key.is(ScanCode::left)) {
      --lateralSteps;
    } else {
      return;
    }
  }
}

}  // namespace lumaret
