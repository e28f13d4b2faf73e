// The Console's file operations as the program calls them: the listing on the
// screen, items read into numbers and texts, printouts through the line model.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/Console.h"
#include "base/Cp437.h"
#include "support/files_support.h"
#include "support/ScreenRows.h"

namespace lumaret {
namespace {

using testing::errorOf;
using testing::fileBytes;
using testing::InjectedSystemCalls;
using testing::putFile;
using testing::ScratchDirectory;

// Text row `row` of the surface, trailing blanks cut.
std::string screenRow(const Console& console, int row) { return testing::surfaceRow(console.surface(), row); }

// The free space is injected so that the listing can be compared with a fixed number; it has to be
// set before the system is moved into the Console.
Console headlessConsole(ConsoleSettings settings, std::uint64_t freeBytes) {
  auto system = std::make_unique<InjectedSystemCalls>();
  system->freeBytes = freeBytes;
  return Console(makeHeadlessDevice(), std::move(settings), std::move(system));
}

TEST(ConsoleFiles, ListFilesShowsDirectoryCellsAndFreeSpace) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("dos/DATEN");
  for (const char* name : {"E.DAT", "d.dat", "C.DAT", "B.DAT", "measurement.dat", "notes.txt"}) {
    putFile(std::string("dos/DATEN/") + name, "");
  }
  ConsoleSettings settings;
  // Drive C stands for the dos folder that the relative paths above created, which works only
  // while the scratch directory is the current one.
  settings.drives.letters['C'] = scratch.path() / "dos";
  Console console = headlessConsole(settings, 123456789);
  console.setScreenMode();
  console.changeDirectory("C:\\DATEN");
  console.listFiles("C:\\DATEN\\*.dat");

  EXPECT_EQ(screenRow(console, 1), "C:\\DATEN");
  // The pattern ignores case and so does the order: d stands between C and E. Each name is padded
  // to 8 characters, and with extension and gap a cell takes 18 columns.
  EXPECT_EQ(screenRow(console, 2),
            "B       .DAT      C       .DAT      d       .dat      E       .DAT");
  EXPECT_EQ(screenRow(console, 3), "measurement.dat");
  EXPECT_EQ(screenRow(console, 4), " 123456789 Bytes frei");
  EXPECT_EQ(console.cursorRow(), 5);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(ConsoleFiles, ListFilesWithoutMatchRaises53AndPrintsNothing) {
  ScratchDirectory scratch;
  Console console = headlessConsole({}, 1);
  console.setScreenMode();
  EXPECT_EQ(errorOf([&] { console.listFiles("*.dat"); }), 53);
  // The directory line must not be printed before a match is known, or it would be left on the
  // screen here. A missing directory gives 76 instead of 53.
  EXPECT_EQ(screenRow(console, 1), "");
  EXPECT_EQ(errorOf([&] { console.listFiles("nowhere\\*.dat"); }), 76);
}

TEST(ConsoleFiles, ReadItemFillsNumbersAndTexts) {
  ScratchDirectory scratch;
  Console console(makeHeadlessDevice(), {});
  console.openWrite("SPIEGEL.DAT", 2);
  // The comma inside the text must survive: it has to come back as part of one item, not as a
  // separator.
  const std::vector<RecordItem> header = {cp437("Größe, neu"), 0.25, -3.0};
  console.writeRecord(2, header);
  EXPECT_TRUE(console.isOpen(2));
  console.close(2);

  // Opened with other letter case and another channel number than it was written with, the file
  // still has to be found.
  console.openRead("spiegel.dat", 1);
  std::string remark;
  double first = 0;
  double second = 0;
  console.readItem(1, remark);
  console.readItem(1, first);
  console.readItem(1, second);
  EXPECT_EQ(remark, cp437("Größe, neu"));
  EXPECT_EQ(first, 0.25);
  EXPECT_EQ(second, -3.0);
  // The record's three items are used up, so a fourth read raises 62.
  EXPECT_EQ(errorOf([&] { console.readItem(1, first); }), 62);
  console.close(1);
}

TEST(ConsoleFiles, PrintoutsGoToTheTargetOneBelowTheOther) {
  ScratchDirectory scratch;
  ConsoleSettings settings;
  settings.printer.target = "drucker.txt";
  {
    Console console(makeHeadlessDevice(), settings);
    console.printText(Channel::printer, "Testbericht", LineEnd::yes);
    console.printNumber(Channel::printer, -0.5, LineEnd::yes);
    console.printText(Channel::printer, "zweiter Bericht", LineEnd::yes);
    console.finish();
  }
  EXPECT_EQ(fileBytes("drucker.txt"), "Testbericht\r\n-.5 \r\nzweiter Bericht\r\n");

  settings.printer.target = "missing/drucker.txt";
  // A target in a missing directory does not stop the construction; error 68 comes with the first
  // printout.
  Console unavailable(makeHeadlessDevice(), settings);
  EXPECT_EQ(errorOf([&] { unavailable.printText(Channel::printer, "x", LineEnd::yes); }), 68);
}

}  // namespace
}  // namespace lumaret
