#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/ControlFlow.h"
#include "evaluation/Evaluation.h"
#include "evaluation/Evaluation.h"
#include "procedures/Session.h"
#include "readings/SingleReadingsFile.h"
#include "record/TestRecord.h"

namespace lumaret {

// The ".dat" file of a test: a header line (remark, aperture, radius of
// curvature, zone count, focal length, Airy radius, light source), the inner
// zone edge, then thirteen numbers per zone, one a line.

// Numbers on each zone's thirteen lines.
inline constexpr int dataFileLinesPerZone = 13;

// The file channels of the load and of the save, which the error exit discards.
inline constexpr int dataLoadChannel = 1;
inline constexpr int dataSaveChannel = 2;

// Entries "(1)" and "(3)" of the main menu: load and save the ".dat" file.
void loadTestData(Session& session);
void saveTestData(Session& session);

// For the ways out that leave the user no chance to save (a hang-up, a
// termination signal, the display lost): a test with unsaved input is
// written, as the save writes it, to a new file "gerettet-YYYYMMDD-hhmmss.dat"
// in the data directory or, where that takes no file, in the first of
// `fallbackDirectories` (system paths, UTF-8) that does; an existing file is
// never replaced. Never throws.
struct RecoveryWrite {
  std::string path;                   // written (UTF-8); "" when nothing was
  bool wanted = false;                // there was unsaved input to keep
  std::vector<std::string> failures;  // UTF-8, "PLACE: REASON" for each place that failed
};
RecoveryWrite saveRecoveryFile(Session& session, const std::vector<std::string>& fallbackDirectories) noexcept;

// For a device that can be closed without notice (a browser tab): the test
// with unsaved input, as it stands, in `path` + ".dat" (and its single
// readings beside it), replaced each time; the device's side turns it into a
// recovery file of the kind above at its next start. Nothing is written
// without unsaved input. Never throws.
void keepRecoveryCopy(Session& session, std::string_view path) noexcept;

// The full name of a data file: directory, "\", name, ".dat".
std::string dataFilePath(std::string_view directory, std::string_view name);

// A text as the save writes it between double quotes: every double quote
// becomes an apostrophe, so that the item reads back whole.
std::string dataFileText(std::string_view text);

// A data file the load refuses although its items read: a zone count the record
// cannot hold, or a number that is not finite. It takes the error exit like any
// failed load. What is wrong is said twice (UTF-8): `screenReason` in German,
// as the info screen shows it whatever the locale, and `reason` in the
// locale's language, for the batch commands that report it.
struct DataFileRefused : ErrorExitRequest {
  std::string screenReason;
  std::string reason;
};

// Reads the data file `path` through channel 1 of `console`: the header, the
// inner edge and the thirteen numbers of every zone, the inputs into `test`, the
// stored results (Ro and ten numbers a zone) into `stored`. Only the stored
// fields change; nothing is evaluated. Raises the ConsoleError of a file
// that cannot be opened or read (53, 62, 13 …) and throws DataFileRefused as
// said above. On a failure the channel stays open for the error exit to close,
// and `test` and `stored` hold the items read so far.
void readTestDataFile(Console& console, std::string_view path, TestRecord& test, Evaluation& stored);

// What the load reads, for the menu's load and the batch commands alike: the
// data file `path` by readTestDataFile, then the single readings beside it
// when they fit it (the screens show nothing of them either way). `test` then
// holds valid data and `stored` the results the file holds; nothing is
// evaluated. Fails as readTestDataFile does. Returns what was found beside the
// data file.
SingleReadingsLoad readTest(Console& console, std::string_view path, TestRecord& test, Evaluation& stored);

// Writes `test` with its `evaluation` to the data file `path` and its single
// readings beside it, as the save writes them (the import of other programs'
// files). Raises the ConsoleError of a write that fails; a data file written
// before its single readings failed is left for the caller to remove.
void writeTestDataFile(Console& console, std::string_view path, const TestRecord& test,
                       const Evaluation& evaluation);

}  // namespace lumaret
