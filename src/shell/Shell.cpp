#include "shell/Shell.h"

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Messages.h"
#include "readings/TestDataFile.h"
#include "shell/MainMenu.h"
#include "shell/RestartPoint.h"
#include "procedures/ErrorExit.h"
#include "procedures/InfoScreen.h"
#include "procedures/UnsavedInput.h"
#include "shell/TitleScreen.h"

namespace lumaret {
namespace {

// The data files of the load and of the save.
constexpr int loadChannel = 1;
constexpr int saveChannel = 2;

// The error exit: "ERROR" at the cursor, the info screen, the data files
// closed; the main menu follows. The files are discarded rather than closed:
// a save broken off half way leaves the earlier file in place.
// `reason` is the line naming the error ("" when the exit was entered
// directly, to abandon an operation); it stands on the info screen and goes
// to standard error.
void takeErrorExit(Session& session, const std::string& reason) {
  Console& console = session.console;
  console.printText(Channel::screen, "ERROR", LineEnd::yes);
  if (!reason.empty()) console.reportOnStandardError("lumaret: " + utf8FromCp437(reason));
  infoScreen(session, reason);
  console.discard(loadChannel);
  console.discard(saveChannel);
}

// A signal ends the program: unsaved input goes to a recovery file, named on
// standard error once the terminal is back.
void keepUnsavedInput(Session& session) {
  const std::string recovery = saveRecoveryFile(session);
  if (!recovery.empty()) {
    session.console.reportAtEnd(substitute(tr("lumaret: the unsaved test was written to %s"),
                                           {utf8FromCp437(recovery)}));
  } else if (session.record.unsavedInput) {
    session.console.reportAtEnd(tr("lumaret: the unsaved test could not be written to a recovery file"));
  }
}

// Where the shell goes on after a pass has ended in one of its exceptions.
enum class Next { restartPoint, errorExit, mainMenu };

}  // namespace

void runShell(Console& console) {
  // The one test record of the run, and what every procedure works on.
  TestRecord record;
  Session session{console, record};

  // The window's close button asks first while something is unsaved.
  console.onCloseRequest([&session] { return unsavedInputMayGo(session, "beenden"); });
  showTitleScreen(session);
  // Each way out of a pass is caught here, once, and the next pass starts
  // where it leads; nothing stays on the stack between passes.
  Next next = Next::restartPoint;
  std::string reason;  // of the error exit to take
  for (;;) {
    try {
      if (next == Next::errorExit) {
        next = Next::mainMenu;
        takeErrorExit(session, reason);
      }
      if (next == Next::restartPoint) {
        restartPoint(session);
        next = Next::mainMenu;
      }
      runMainMenu(session);
    } catch (const NoDataRestart&) {
      next = Next::restartPoint;
    } catch (const DataFileRefused& refusal) {
      next = Next::errorExit;
      reason = "ERROR: " + cp437Lenient(refusal.screenReason);
    } catch (const ErrorExitRequest&) {
      next = Next::errorExit;
      reason.clear();
    } catch (const ConsoleError& error) {
      // Before the main menu is first reached the error exit is not armed:
      // the error leaves for main, which shows the fatal error report.
      if (!console.errorHandlerInstalled()) throw;
      next = Next::errorExit;
      reason = errorExitLine(error);
    } catch (const SignalEnd&) {
      keepUnsavedInput(session);
      throw;
    }
  }
}

}  // namespace lumaret
