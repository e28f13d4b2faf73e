#include "shell/Shell.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Messages.h"
#include "console/EndSignals.h"
#include "readings/TestDataFile.h"
#include "shell/MainMenu.h"
#include "shell/RestartPoint.h"
#include "procedures/ErrorExit.h"
#include "procedures/HelpScreen.h"
#include "procedures/InfoScreen.h"
#include "procedures/UnsavedInput.h"
#include "shell/TitleScreen.h"
#include "base/ScreenText.h"

namespace lumaret {
namespace {

// The error exit: "ERROR" at the cursor, the info screen, the data files
// closed; the main menu follows. The files are discarded rather than closed:
// a save broken off half way leaves the earlier file in place.
// `reason` is the line naming the error ("" when the exit was entered
// directly, to abandon an operation); it stands on the info screen and goes
// to standard error.
void takeErrorExit(Session& session, const std::string& reason) {
  Console& console = session.console;
  console.printText(Channel::screen, screenText("ERROR"), LineEnd::yes);
  if (!reason.empty()) console.reportOnStandardError("lumaret: " + utf8FromCp437(reason));
  infoScreen(session, reason);
  console.discard(dataLoadChannel);
  console.discard(dataSaveChannel);
}

// Where a recovery file goes when the data directory takes none: the
// directory the program was started in, then the user's state directory
// ($XDG_STATE_HOME/lumaret, by default ~/.local/state/lumaret), made when it
// is needed.
std::vector<std::string> recoveryFallbacks(const std::string& startDirectory) {
  std::vector<std::string> places;
  if (!startDirectory.empty()) places.push_back(startDirectory);
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path base;
  // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
  if (state && *state == '/') {
    base = state;
  } else if (home && *home == '/') {
    base = std::filesystem::path(home) / ".local" / "state";
  }
  if (!base.empty()) {
    const std::filesystem::path directory = base / "lumaret";
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    places.push_back(directory.string());
  }
  return places;
}

// A signal ends the program: unsaved input goes to a recovery file, named on
// standard error once the terminal is back, with the reason the data
// directory did not take it.
void keepUnsavedInput(Session& session, const std::string& startDirectory) {
  const RecoveryWrite recovery = saveRecoveryFile(session, recoveryFallbacks(startDirectory));
  std::string reasons;
  for (const std::string& failure : recovery.failures) reasons += (reasons.empty() ? "" : "; ") + failure;
  Console& console = session.console;
  if (!recovery.path.empty()) {
    std::string line = substitute(tr("lumaret: the unsaved test was written to %s"), {recovery.path});
    if (!reasons.empty()) line += " (" + substitute(tr("not written to %s"), {reasons}) + ")";
    console.reportAtEnd(line);
  } else if (recovery.wanted) {
    console.reportAtEnd(tr("lumaret: the unsaved test could not be written to a recovery file") +
                        (": " + reasons));
  }
}

// The session the last-resort end works on while the shell runs: the end
// from inside a library that does not return (the X server gone).
Session* runningSession = nullptr;
const std::string* runningStartDirectory = nullptr;

void endFromInsideALibrary() noexcept {
  if (!runningSession) return;
  try {
    keepUnsavedInput(*runningSession, *runningStartDirectory);
  } catch (const std::exception&) {
    // Out of memory for the message: the recovery file is written or not.
  }
  runningSession->console.finish();
}

// Installs the last-resort end for the shell's session while it lives.
struct LastResortEnd {
  LastResortEnd(Session& session, const std::string& startDirectory) {
    runningSession = &session;
    runningStartDirectory = &startDirectory;
    setLastResortEnd(endFromInsideALibrary);
  }
  ~LastResortEnd() {
    setLastResortEnd(nullptr);
    runningSession = nullptr;
    runningStartDirectory = nullptr;
  }
  LastResortEnd(const LastResortEnd&) = delete;
  LastResortEnd& operator=(const LastResortEnd&) = delete;
};

// Where the shell goes on after a pass has ended in one of its exceptions.
enum class Next { restartPoint, errorExit, mainMenu };

}  // namespace

void runShell(Console& console) {
  // Taken before the user changes the directory.
  std::error_code noDirectory;
  const std::string startDirectory = std::filesystem::current_path(noDirectory).string();
  // The one test record of the run, and what every procedure works on.
  TestRecord record;
  Session session{console, record};
  const LastResortEnd lastResort(session, startDirectory);

  // The window's close button asks first while something is unsaved.
  console.onCloseRequest([&session] { return unsavedInputMayGo(session, screenTextLater("beenden")); });
  // F1 in a line entry shows what the entry takes and its editing keys.
  console.onLineEntryHelp([&session](InputKind kind) { showLineEntryHelp(session, kind); });
  // A browser tab closes without a word to the program: unsaved input is kept
  // in a recovery copy at every wait, and the page knows whether to ask.
  if (const std::string copy = console.recoveryCopyPath(); !copy.empty()) {
    console.onWaitForUser([&session, copy] {
      keepRecoveryCopy(session, copy);
      session.console.noteUnsavedInput(session.unsavedInput);
    });
  }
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
      reason = screenText("ERROR: ") + cp437Lenient(refusal.screenReason);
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
      // No further signal may cut the recovery short; the program ends by the first.
      holdEndSignals();
      keepUnsavedInput(session, startDirectory);
      throw;
    }
  }
}

}  // namespace lumaret
