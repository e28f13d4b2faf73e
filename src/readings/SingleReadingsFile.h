#pragma once

#include <string>
#include <string_view>

#include "record/TestRecord.h"

namespace lumaret {

class Console;

// The file of single readings beside a data file: NAME.ein next to NAME.dat,
// plain text of one entry a line, which keeps what the data file does not: the
// unit, the light source's doubling, the counts of diameters and measurements,
// every reading as typed and the c1 in force at the save. The data file stays
// exactly as it is without it. docs/single-readings.md describes the format.

// The name of the single-readings file beside the data file `dataPath`: its
// extension ".dat" (in any case) replaced by ".ein", or ".ein" added.
std::string singleReadingsPath(std::string_view dataPath);

// The file as text, lines ended by 13 10; `test` must hold complete single
// readings.
std::string singleReadingsText(const TestRecord& test);

// Writes the single-readings file beside the data file `dataPath` through
// channel 3, when `test` holds single readings whose means are its
// meanReading; otherwise writes nothing and leaves any file there alone (a
// load uses a file only while its means are those of the data file). Raises
// the ConsoleError of a write that fails.
void saveSingleReadings(Console& console, std::string_view dataPath, const TestRecord& test);
// The same, the file left open on channel 3 for its data file's pair save
// (Console::closePair); false when there is nothing to write.
bool writeSingleReadings(Console& console, std::string_view dataPath, const TestRecord& test);

// What a load found beside its data file.
struct SingleReadingsLoad {
  enum class State { missing, loaded, ignored };
  State state = State::missing;
  std::string reason;  // UTF-8, one line, when ignored: what did not fit
  // When ignored because a zone's mean of the readings is not the data file's
  // (the first such zone): the two files come from two different saves (one
  // replaced without the other, or copied together from different places).
  int mixedPairZone = 0;
};

// Reads the single-readings file beside the data file `dataPath` (already
// read into `test`) through channel 3. It is taken into test.singleReadings
// only when it is well formed, of the test's zone count, and each zone's mean
// of its readings, written to the data file's 16 digits, reads back as the
// data file's mean reading; otherwise test.singleReadings is emptied and the
// reason returned. Never raises: a file that cannot be read is ignored too.
SingleReadingsLoad loadSingleReadings(Console& console, std::string_view dataPath, TestRecord& test);

}  // namespace lumaret
