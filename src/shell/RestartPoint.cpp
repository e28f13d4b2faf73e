#include "shell/RestartPoint.h"

#include <string>

#include <filesystem>
#include <system_error>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Messages.h"
#include "shell/DataDirectory.h"
#include "base/ScreenText.h"

namespace lumaret {
namespace {

// "pfad.txt" is opened by its bare name, so it is looked up in the current
// directory, which after the first pass is the data directory.
constexpr const char* pathFileName = "pfad.txt";
constexpr int pathFileChannel = 3;

// The first text item of "pfad.txt". The channel is closed on every way out,
// so that a file that breaks off does not leave channel 3 in use for the
// next restart.
std::string readPathFile(Console& console) {
  console.openRead(pathFileName, pathFileChannel);
  std::string path;
  try {
    console.readItem(pathFileChannel, path);
  } catch (const ConsoleError&) {
    console.close(pathFileChannel);
    throw;
  }
  console.close(pathFileChannel);
  return path;
}

}  // namespace

void restartPoint(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  record.startReset();
  session.unsavedInput = false;
  console.clearScreen();
  // Written by an editor, the line may be UTF-8: it is taken either way.
  session.dataDirectory = cp437FromEitherEncoding(readPathFile(console));

  const std::string answer = askForDataDirectory(session, screenTextLater(" - neuen Pfad eingeben,oder Return "));
  if (!answer.empty()) session.dataDirectory = answer;
  console.changeDirectory(session.dataDirectory);
}

std::string startUpAdvice(const ConsoleError& error) {
  std::error_code failure;
  const std::string here = std::filesystem::current_path(failure).string();
  const std::string subject = utf8FromCp437(error.subject());
  if (error.subject() == pathFileName) {
    if (error.number() == static_cast<int>(ErrorNumber::fileNotFound)) {
      return substitute(tr("pfad.txt is missing in %s - its first line names the data directory; "
                           "scripts/run makes one"),
                        {here});
    }
    return substitute(tr("pfad.txt in %s cannot be read - its first line must name the data "
                         "directory, for example \"/home/me/spiegel\""),
                      {here});
  }
  if (error.number() == static_cast<int>(ErrorNumber::pathNotFound) ||
      error.number() == static_cast<int>(ErrorNumber::pathFileAccessError)) {
    return substitute(tr("the data directory %s cannot be opened - name one that exists in the "
                         "first line of pfad.txt in %s, or type it at the start"),
                      {subject, here});
  }
  return "";
}

}  // namespace lumaret
