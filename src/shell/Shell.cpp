#include "shell/Shell.h"

#include "base/ControlFlow.h"
#include "shell/MainMenu.h"
#include "shell/RestartPoint.h"
#include "procedures/ErrorExit.h"
#include "procedures/InfoScreen.h"
#include "shell/TitleScreen.h"

namespace lumaret {
namespace {

// The data files of the load and of the save.
constexpr int loadChannel = 1;
constexpr int saveChannel = 2;

// The error exit: "ERROR" at the cursor, the info screen, the data files
// closed; the main menu follows. The files are discarded rather than closed:
// a save broken off half way leaves the earlier file in place.
void takeErrorExit(Session& session) {
  Console& console = session.console;
  console.printText(Channel::screen, "ERROR", LineEnd::yes);
  infoScreen(session);
  console.discard(loadChannel);
  console.discard(saveChannel);
}

// Where the shell goes on after a pass has ended in one of its exceptions.
enum class Next { restartPoint, errorExit, mainMenu };

}  // namespace

void runShell(Console& console) {
  // The one test record of the run, and what every procedure works on.
  TestRecord record;
  Session session{console, record};

  showTitleScreen(session);
  // Each way out of a pass is caught here, once, and the next pass starts
  // where it leads; nothing stays on the stack between passes.
  Next next = Next::restartPoint;
  for (;;) {
    try {
      if (next == Next::errorExit) {
        next = Next::mainMenu;
        takeErrorExit(session);
      }
      if (next == Next::restartPoint) {
        restartPoint(session);
        next = Next::mainMenu;
      }
      runMainMenu(session);
    } catch (const NoDataRestart&) {
      next = Next::restartPoint;
    } catch (const ErrorExitRequest&) {
      next = Next::errorExit;
    } catch (const ConsoleError&) {
      // Before the main menu is first reached the error exit is not armed:
      // the error leaves for main, which shows the fatal error report.
      if (!console.errorHandlerInstalled()) throw;
      next = Next::errorExit;
    }
  }
}

}  // namespace lumaret
