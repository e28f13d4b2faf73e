#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/ProgramRun.h"
#include "support/ScreenRows.h"

namespace lumaret {
namespace {

using testing::ProgramInput;
using testing::ProgramRun;
using testing::readFileBytes;

ProgramRun runWith(const std::string& keys) {
  ProgramInput input;
  input.dataFiles["S200F6.dat"] = readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/daten/S200F6.dat");
  input.keys = " \n1S200F6\n6" + keys;
  return testing::runProgram(input);
}

std::size_t screenWith(const ProgramRun& run, const std::string& marker, std::size_t from = 0) {
  for (std::size_t i = from; i < run.screens.size(); ++i) {
    if (run.screens[i].find(marker) != std::string::npos) return i;
  }
  ADD_FAILURE() << "no screen holds \"" << marker << "\"\n" << run.describe();
  return run.screens.size();
}

std::string row(const std::string& screen, int number) {
  return testing::screenRows(screen).at(static_cast<std::size_t>(number - 1));
}

// S in the evaluation menu: the knife at the middle zone's reading, that zone
// at its null in the legend, the picture in the four greys; ↑ ↑ → move the
// knife, the legend follows; another key returns to the menu.
TEST(KnifeEdgeScreen, ShowsTheViewAndMovesTheKnife) {
  const ProgramRun run = runWith("s{UP}{UP}{RIGHT}xqj");
  const std::size_t first = screenWith(run, "Schattenbild");
  ASSERT_LT(first + 3, run.screens.size());
  EXPECT_EQ(row(run.screens[first], 5).substr(56), "Messer    4.465");
  EXPECT_EQ(row(run.screens[first], 6).substr(56), "seitlich  0.000");
  EXPECT_EQ(row(run.screens[first], 8).substr(56), "Nullzone   4");
  EXPECT_EQ(row(run.screens[first], 9).substr(56), "Messung   4.465");
  EXPECT_EQ(row(run.screens[first + 2], 5).substr(56), "Messer    4.485");
  EXPECT_EQ(row(run.screens[first + 2], 8).substr(56), "nächste    4");
  EXPECT_EQ(row(run.screens[first + 3], 6).substr(56), "seitlich  0.002");
  EXPECT_NE(run.screens[first + 4].find("Menü 2"), std::string::npos);

  // The picture: the palette's greys only, all four of them, black corners.
  const std::vector<std::uint8_t> colours = run.screenColours(first);
  std::set<int> used;
  for (int y = 40; y < 40 + 416; ++y) {
    for (int x = 16; x < 16 + 416; ++x) used.insert(colours[static_cast<std::size_t>(y) * 640 + x]);
  }
  EXPECT_EQ(used, (std::set<int>{0, 7, 8, 15}));
  EXPECT_EQ(colours[41 * 640 + 17], 0);
}

}  // namespace
}  // namespace lumaret
