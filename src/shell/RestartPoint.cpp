#include "shell/RestartPoint.h"

#include <string>

#include "base/ControlFlow.h"
#include "shell/DataDirectory.h"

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
  console.clearScreen();
  record.dataDirectory = readPathFile(console);

  const std::string answer = askForDataDirectory(session, " - neuen Pfad eingeben,oder Return ");
  if (!answer.empty()) record.dataDirectory = answer;
  console.changeDirectory(record.dataDirectory);
}

}  // namespace lumaret
