#pragma once

#include <string>

#include "console/Console.h"
#include "evaluation/Evaluation.h"
#include "record/ColourSlots.h"
#include "record/TestRecord.h"

namespace lumaret {

// What every procedure of the program works on: the console and the one test,
// both owned by the shell for the whole run, the test's last evaluation, and
// the state of the screens around them.
struct Session {
  Session(Console& theConsole, TestRecord& theRecord) : console(theConsole), record(theRecord) {}

  Console& console;
  // The test's inputs, as the entries and the load leave them.
  TestRecord& record;
  // The last evaluation of `record` (evaluateTest, recomputeTestZones); after a
  // load whose evaluation failed, the results the file held.
  Evaluation evaluation;

  // The name last typed at the load or the save, and the data directory (code
  // page 437).
  std::string fileName;
  std::string dataDirectory;
  ColourSlots colours;
  // The readings in force were typed in (data entry, measurement entry) and
  // have not been saved since: leaving, loading or entering anew asks first,
  // and a signal that ends the program writes them to a recovery file.
  bool unsavedInput = false;
  // Set the first time the longitudinal or transverse aberration graph opens;
  // never cleared while the program runs.
  bool aberrationGraphsEvaluated = false;
};

// Evaluates the session's test into `session.evaluation` and keeps the c1 it
// came to, so that the next evaluation does not balance again. A balancing
// that does not converge raises ConsoleError 6 "c1-Abgleich konvergiert nicht"
// and changes nothing; any other arithmetic error raises its number. When only
// the fit of the reference parabola fails, the balanced c1 and the zone
// results stand and the fit stays as it was.
void evaluateTest(Session& session);

// The short zone pass with the test's c1 (recomputeZones, Evaluation.h) into
// `session.evaluation`; on an error it stays as it was.
void recomputeTestZones(Session& session);

}  // namespace lumaret
