#include <gtest/gtest.h>

#include <string>

#include "console/Font.h"
#include "console/Surface.h"
#include "support/ProgramRun.h"

namespace lumaret {
namespace {

using testing::ProgramRun;
using testing::runProgram;

// The pixels of `text` written from row, column on in `colour`, each cell the
// glyph over colour 0, compared with a dump's colour numbers.
::testing::AssertionResult showsText(const std::vector<std::uint8_t>& colours, int row,
                                     int column, const std::string& text, std::uint8_t colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph& glyph = cp437Font[static_cast<std::uint8_t>(text[i])];
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int px = (column - 1 + static_cast<int>(i)) * 8 + x;
        const int py = (row - 1) * 16 + y;
        const bool set = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
        const std::uint8_t found = colours[static_cast<std::size_t>(py) * 640 + px];
        if (found != (set ? colour : 0)) {
          return ::testing::AssertionFailure()
                 << "pixel (" << px << ", " << py << ") of '" << text[i] << "' is colour "
                 << int(found);
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string firstLine(const std::string& screen) { return screen.substr(0, screen.find('\n')); }

TEST(HeadlessRun, TheTitleScreenInTextAndPicture) {
  const ProgramRun run = runProgram({.keys = "q"});
  ASSERT_FALSE(run.timedOut) << run.describe();
  EXPECT_EQ(run.exitStatus, 0) << run.describe();
  ASSERT_GE(run.screens.size(), 2u) << run.describe();  // the key wait and the end
  const std::string& title = run.screens.front();
  EXPECT_EQ(std::count(title.begin(), title.end(), '\n'), 30);
  const std::size_t at = title.find("Lumaret 7.42");
  ASSERT_NE(at, std::string::npos) << title;

  // The same text in the picture, where the text layer says it is.
  const std::size_t row = static_cast<std::size_t>(std::count(title.begin(), title.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  const std::size_t lineStart = title.rfind('\n', at) == std::string::npos ? 0 : title.rfind('\n', at) + 1;
  const int column = static_cast<int>(at - lineStart) + 1;
  const std::vector<std::uint8_t> colours = run.screenColours(0);
  ASSERT_EQ(colours.size(), 640u * 480u);
  // The title line is in colour slot 5, brown (6) at start-up.
  constexpr std::uint8_t brown = 6;
  EXPECT_TRUE(showsText(colours, static_cast<int>(row), column, "Lumaret 7.42", brown));
  EXPECT_EQ(firstLine(run.screens.back()), firstLine(title));
}

TEST(HeadlessRun, AnExhaustedKeyScriptEndsWithStatus3) {
  const ProgramRun run = runProgram({.keys = ""});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 3) << run.describe();
  EXPECT_GE(run.screens.size(), 2u);
}

TEST(HeadlessRun, AMissingPathFileIsAFatalErrorReport) {
  // pfad.txt names a directory that does not exist: the first start cannot go on.
  const ProgramRun run = runProgram({.keys = " \r\r", .pathFile = "\"/nonexistent/daten\"\r\n"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitStatus, 1) << run.describe();
  // The message names the directory, and a second line says what to do.
  EXPECT_TRUE(run.standardError.starts_with("Pfad nicht gefunden (Fehler 76) /nonexistent/daten\n"))
      << run.describe();
  EXPECT_NE(run.standardError.find("pfad.txt"), std::string::npos) << run.describe();
  ASSERT_FALSE(run.screens.empty());
  EXPECT_NE(run.screens.back().find("Pfad nicht gefunden (Fehler 76)"), std::string::npos)
      << run.describe();
}

}  // namespace
}  // namespace lumaret
