#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// The files other Foucault-test programs keep their tests in, read into one
// neutral form and written back from it. Nothing here knows the .dat file or
// the evaluation: batch/Exchange turns an archive into Lumaret tests and back.
//
//   mir        INI-like sections ([General], [Measure], [Comment], ...),
//              Latin-1, numbers stored as float32
//   foucault2  key=value lines, numbered history items (measures, work,
//              comments), UTF-8
//   tex        a mirror file and a readings file ("# TEX mirror version 4.0+",
//              "# TEX readings version 4.0+"), one value a line
enum class PeerFormat { mir, foucault2, tex };

// The name a user gives a format on the command line ("mir", "foucault2",
// "tex"), or nothing.
std::optional<PeerFormat> peerFormatNamed(std::string_view name);
const char* peerFormatName(PeerFormat format);

// The geometry of the mirror every measure of an archive was taken on.
// Lengths in mm; texts UTF-8.
struct PeerMirror {
  std::string name;
  double aperture = 0;           // D
  double radiusOfCurvature = 0;  // R
  double innerEdge = 0;          // radius of the inner edge of zone 1
  std::vector<double> outerEdges;  // the outer edge of each zone, ascending
  bool movingSource = false;     // the source moves with the knife
  double targetConic = -1;       // the conic constant aimed at

  int zoneCount() const { return static_cast<int>(outerEdges.size()); }
};

// One measure of an archive: each pass one reading per zone, in mm as read at
// the tester (not doubled for a moving source), the passes in the order the
// data entry asks them (diameter, then measurement).
struct PeerMeasure {
  int number = 0;  // as the file numbers it
  int diameterCount = 1;
  int measurementsPerZone = 1;
  std::vector<std::vector<double>> passes;
  std::optional<std::int64_t> when;  // Unix seconds, when the file says
  std::string comment;     // what was seen
  std::string workBefore;  // the polishing done before the measure
  std::string aspect;
  // Not empty for a measure that is no zone test of its own (English, one
  // line): why it is not imported.
  std::string notImported;
};

struct PeerArchive {
  PeerFormat format = PeerFormat::foucault2;
  PeerMirror mirror;
  std::vector<PeerMeasure> measures;
};

// A file that cannot be read as its format: `line` is 0 where the fault is
// the file as a whole (a missing key, a truncated file). The message is
// English, one line, without the file name.
class PeerFileError : public std::runtime_error {
 public:
  PeerFileError(int line, const std::string& message, bool inSecondFile = false)
      : std::runtime_error(message), line_(line), inSecondFile_(inSecondFile) {}
  int line() const { return line_; }
  // tex: the fault lies in the readings file, not the mirror file.
  bool inSecondFile() const { return inSecondFile_; }

 private:
  int line_;
  bool inSecondFile_;
};

// The largest file the readers take.
inline constexpr std::size_t maxPeerFileBytes = 1 << 20;

// The format a file's content shows (section names, keys, first line), or
// nothing. For tex, whether it is the mirror or the readings file.
struct DetectedFormat {
  PeerFormat format;
  bool texReadings = false;
};
std::optional<DetectedFormat> detectPeerFormat(std::string_view text);

// The readers: the whole archive of one file (tex: of its pair), checked as
// the data entry checks a mirror (aperture, edges ascending inside the
// aperture, at most `maxZoneCount` zones, finite numbers). Throw PeerFileError.
PeerArchive readMirFile(std::string_view text, int maxZoneCount);
PeerArchive readFoucault2File(std::string_view text, int maxZoneCount);
// The readings file must hold the mirror file's zones; a mirror file alone
// gives no measure.
PeerArchive readTexFiles(std::string_view mirrorText, std::string_view readingsText, int maxZoneCount);

// The writers. foucault2: the measures in the order given, `when` as the
// file's item time; tex: the mirror file, and the readings file of one measure.
std::string foucault2Text(const PeerMirror& mirror, const std::vector<PeerMeasure>& measures);
std::string texMirrorText(const PeerMirror& mirror, const PeerMeasure& measure);
std::string texReadingsText(const PeerMirror& mirror, const PeerMeasure& measure);

// The shortest decimal text that reads back as `value` ("43.64", "2249").
std::string shortestDecimal(double value);

}  // namespace lumaret
