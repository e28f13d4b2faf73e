#pragma once

#include "console/Console.h"
#include "record/TestRecord.h"

namespace lumaret {

// What every procedure of the program works on: the console and the one test
// record, both owned by the shell for the whole run.
struct Session {
  Console& console;
  TestRecord& record;
  // Set the first time the longitudinal or transverse aberration graph opens;
  // never cleared while the program runs.
  bool aberrationGraphsEvaluated = false;
};

}  // namespace lumaret
