#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/Console.h"
#include "console/SystemCalls.h"
#include "support/RaisedError.h"
#include "support/console_support.h"

namespace lumaret {
namespace {

ConsoleSettings settingsWithKeys(std::deque<Key> keys) {
  ConsoleSettings settings;
  settings.script.keys = std::move(keys);
  // The printer in memory: no file that cases running side by side would share.
  settings.printer.memory = std::make_shared<std::string>();
  return settings;
}

void expectError(int number, const std::function<void()>& operation) {
  EXPECT_EQ(testing::errorOf(operation), number);
}

TEST(ConsoleCore, ColourAndCursorRefuseValuesOffTheirRange) {
  Console console(makeHeadlessDevice(), settingsWithKeys({}));
  console.setColour(0);
  console.setColour(15);
  EXPECT_EQ(console.colour(), 15);
  expectError(5, [&] { console.setColour(16); });
  expectError(5, [&] { console.setColour(-1); });
  EXPECT_EQ(console.colour(), 15);
  EXPECT_EQ(errorMessage(5), "Unzul\x84ssiger Funktionsaufruf");

  console.locate(30, 80);
  EXPECT_EQ(console.cursorRow(), 30);
  EXPECT_EQ(console.cursorColumn(), 80);
  expectError(5, [&] { console.locate(0, 1); });
  expectError(5, [&] { console.locate(31, 1); });
  expectError(5, [&] { console.locate(1, 81); });
  EXPECT_EQ(console.cursorRow(), 30);
}

TEST(ConsoleCore, ClearScreenBlanksTheSurfaceAndHomesTheCursor) {
  Console console(makeHeadlessDevice(), settingsWithKeys({}));
  console.setColour(4);
  console.locate(12, 40);
  console.drawLine(0, 0, 639, 479);
  EXPECT_EQ(console.surface().pixel(320, 240), 4);
  console.clearScreen();
  EXPECT_EQ(console.surface().pixel(320, 240), 0);
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.colour(), 4);
}

TEST(ConsoleCore, KeysComeFromTheScriptThenTheDevice) {
  Console console(makeHeadlessDevice(),
                  settingsWithKeys({Key::typed('x'), Key::scan(ScanCode::up), Key::typed('y')}));
  EXPECT_EQ(console.pollKey(), Key::typed('x'));
  EXPECT_EQ(console.waitKey(), Key::scan(ScanCode::up));
  EXPECT_EQ(console.waitKey(), Key::typed('y'));
  EXPECT_EQ(console.pollKey(), Key());  // never waits
  EXPECT_THROW(console.waitKey(), KeyScriptExhausted);
  EXPECT_THROW(console.terminate(), ProgramEnd);
}

// Set to stop at the first key wait, the console still gives the script keys
// and polls, then stops where it would wait, both in a key wait and in a line
// entry, with the surface left as drawn.
TEST(ConsoleCore, StopAtFirstKeyWaitEndsWhereTheConsoleWouldWait) {
  for (const bool lineEntry : {false, true}) {
    SCOPED_TRACE(lineEntry);
    ConsoleSettings settings = settingsWithKeys({Key::typed('x')});
    settings.script.stopAtFirstKeyWait = true;
    Console console(makeHeadlessDevice(), settings);
    EXPECT_EQ(console.waitKey(), Key::typed('x'));
    EXPECT_EQ(console.pollKey(), Key());
    console.setColour(4);
    console.drawLine(0, 0, 639, 0);
    if (lineEntry) {
      EXPECT_THROW(console.inputText("Name"), StoppedAtKeyWait);
    } else {
      EXPECT_THROW(console.waitKey(), StoppedAtKeyWait);
    }
    EXPECT_EQ(console.surface().pixel(320, 0), 4);
  }
}

// The close button asks through the confirmation the program installs: false
// goes on waiting for a key, true ends; a close while it asks ends at once.
TEST(ConsoleCore, AClosedWindowEndsUnlessTheConfirmationKeepsTheProgram) {
  testing::ConsoleFixture fixture;
  Console& console = fixture.console();
  fixture.device().keys = {testing::closeRequestKey};
  EXPECT_THROW(console.waitKey(), ProgramEnd) << "nothing installed: the end";

  int asked = 0;
  bool end = false;
  console.onCloseRequest([&] {
    ++asked;
    return end;
  });
  fixture.device().keys = {testing::closeRequestKey, Key::typed('a')};
  EXPECT_EQ(console.waitKey(), Key::typed('a'));
  EXPECT_EQ(asked, 1);
  end = true;
  fixture.device().keys = {testing::closeRequestKey};
  EXPECT_THROW(console.waitKey(), ProgramEnd);
  EXPECT_EQ(asked, 2);

  console.onCloseRequest([&] {
    (void)console.waitKey();
    return false;
  });
  fixture.device().keys = {testing::closeRequestKey, testing::closeRequestKey};
  EXPECT_THROW(console.waitKey(), ProgramEnd);
}

// A question asked over a screen puts it back as it was, cursor and colour too,
// and counts as a change, so that the device draws it again.
TEST(ConsoleCore, ARestoredScreenIsTheScreenThatWasSaved) {
  testing::ConsoleFixture fixture;
  Console& console = fixture.console();
  console.setColour(14);
  console.printText(Channel::screen, "Testbericht");
  const Console::ScreenState before = console.saveScreen();
  console.locate(1, 1);
  console.setColour(15);
  console.printText(Channel::screen, "Daten nicht gespeichert");
  const std::uint64_t changes = console.surface().changeCount();
  console.restoreScreen(before);
  EXPECT_EQ(console.surface().pixels(), before.surface.pixels());
  EXPECT_EQ(console.surface().cell(1, 1).character, 'T');
  EXPECT_GT(console.surface().changeCount(), changes);
  EXPECT_EQ(console.cursorColumn(), 12);
  EXPECT_EQ(console.colour(), 14);
}

}  // namespace
}  // namespace lumaret
