// The shared screen procedures on a headless Console: what each prints, which
// keys it takes, and the way out it throws.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/Console.h"
#include "base/ControlFlow.h"
#include "procedures/InfoScreen.h"
#include "procedures/KeyWait.h"
#include "procedures/NoDataGuard.h"
#include "procedures/SeparatorLine.h"
#include "support/ScreenRows.h"

namespace lumaret {
namespace {

// A session on a headless console whose keys are `keys`, one byte each.
class SharedProcedures : public ::testing::Test {
 protected:
  void start(const std::string& keys) {
    ConsoleSettings settings;
    for (char key : keys) settings.script.keys.push_back(Key::typed(key));
    console_ = std::make_unique<Console>(makeHeadlessDevice(), settings);
    console_->setScreenMode();
    console_->clearScreen();
    session_ = std::make_unique<Session>(*console_, record_);
    session_->colours.setStartValues();
  }

  std::string row(int number) const { return testing::surfaceRow(console_->surface(), number); }

  std::unique_ptr<Console> console_;
  TestRecord record_;
  std::unique_ptr<Session> session_;
};

TEST_F(SharedProcedures, SeparatorLineIsColour2ThenLeavesSlot5) {
  start("");
  console_->setColour(9);
  separatorLine(*session_);
  EXPECT_EQ(row(1), std::string(76, '*'));
  EXPECT_EQ(console_->surface().cell(1, 76).colour, 2);
  EXPECT_EQ(console_->colour(), 6);
  EXPECT_EQ(console_->cursorRow(), 2);
  EXPECT_EQ(console_->cursorColumn(), 1);
}

const KeyWaitHelp help = {"Die Tasten des Titelbildes:", "weiter zum Datenpfad"};

TEST_F(SharedProcedures, KeyWaitEndsOnQInEitherCaseAndTakesAnyOtherKey) {
  for (const char* key : {"Q", "q"}) {
    start(key);
    EXPECT_THROW(keyWait(*session_, help), ProgramEnd) << key;
  }
  start("xy");
  keyWait(*session_, help);
  EXPECT_EQ(console_->pollKey(), Key::typed('y')) << "exactly one key taken";
}

// "?" (and F1) shows the keys, any key returns to the screen as it was, and
// the wait goes on for the key that leaves it; Q at the help is no quit.
TEST_F(SharedProcedures, KeyWaitShowsItsHelpAndWaitsOn) {
  for (const char* keys : {"?xy", "?Qy"}) {
    start(keys);
    console_->printText(Channel::screen, "Titel", LineEnd::yes);
    const Console::ScreenState before = console_->saveScreen();
    keyWait(*session_, help);
    EXPECT_EQ(console_->pollKey(), Key()) << keys << ": the help took one key, the wait the next";
    EXPECT_EQ(console_->surface().pixels(), before.surface.pixels()) << keys;
    EXPECT_EQ(console_->cursor(), before.cursor) << keys;
  }
}

TEST_F(SharedProcedures, NoDataGuardDoesNothingWithValidData) {
  start("x");
  record_.dataValid = true;
  noDataGuard(*session_);
  EXPECT_EQ(console_->cursorRow(), 1);
  EXPECT_EQ(console_->cursorColumn(), 1);
  EXPECT_EQ(console_->pollKey(), Key::typed('x')) << "no key taken";
}

TEST_F(SharedProcedures, NoDataGuardShowsItsMessageThenGoesToTheRestartPoint) {
  start("x");
  console_->locate(5, 1);
  EXPECT_THROW(noDataGuard(*session_), NoDataRestart);
  EXPECT_EQ(row(5), "Keine sinnvollen Daten - bitte Daten eingeben!");
  EXPECT_EQ(row(6), " weiter mit beliebiger Taste");
  EXPECT_EQ(console_->pollKey(), Key());

  start("Q");
  EXPECT_THROW(noDataGuard(*session_), ProgramEnd) << "Q at its key wait ends the program";

  start("x");
  EXPECT_THROW(evaluateGuarded(*session_), NoDataRestart);
}

TEST_F(SharedProcedures, QuitConfirmationEndsOnJOrShowsTheInfoScreen) {
  for (const char* key : {"J", "j"}) {
    start(key);
    EXPECT_THROW(quitConfirmation(*session_), ProgramEnd) << key;
  }
  start("nQ");
  console_->locate(12, 1);
  quitConfirmation(*session_);
  EXPECT_EQ(row(2), "Lumaret 7.42") << "the info screen; Q there does not end";
  EXPECT_EQ(console_->pollKey(), Key());
}

}  // namespace
}  // namespace lumaret
