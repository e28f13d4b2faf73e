/*
 * Reads mirror files of three text formats into one PeerArchive and writes two of these formats
 * back. Each reader splits its text into numbered lines, picks the values by key or by position,
 * and brings them to millimetres and to a radius of curvature. The geometry passes checkMirror
 * before the measures are read, because their readings are counted against its zones. Input that
 * breaks a rule ends the whole read with a PeerFileError that carries a line number, while a
 * measure that is merely unusable stays in the archive with its reason in notImported.
 */
#include "exchange/PeerFiles.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>

#include "base/Messages.h"

namespace lumaret {
namespace {

// The limits the data entry puts on a mirror: 0 < D <= 1000 mm, D < f <= 5000 mm.
constexpr double maxAperture = 1000;
constexpr double maxFocalLength = 5000;
// The data entry takes 1 or 2 diameters and 1 to 5 measurements per zone.
constexpr int maxDiameters = 2;
constexpr int maxMeasurements = 5;

// The text is a view into the caller's file text, so a Line, and an Entry built on it, must not
// outlive that text.
struct Line {
  int number;  // from 1
  std::string_view text;
};

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A closing line break adds no empty line: "a\n" gives one line, while "a\n\nb" gives three with
// the second empty. Empty lines are kept here so that the numbers match the file.
std::vector<Line> linesOf(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({++number, line});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

[[noreturn]] void refuse(int line, const char* english, std::initializer_list<std::string_view> values = {}) {
  throw PeerFileError(line, substitute(tr(english), values));
}

// A number as the peers write it: a plain decimal, finite. (strtod under the
// "C" numeric locale, which the program never changes; the characters are
// checked first, so that no hexadecimal, "inf" or "nan" gets through.)
std::optional<double> numberFrom(std::string_view text) {
  text = trimmed(text);
  // The length limit and the character check come before the copy, so a long or foreign text never
  // reaches strtod.
  if (text.empty() || text.size() > 64 || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
    return std::nullopt;
  }
  // strtod needs a terminated string, which a view into the file is not.
  const std::string digits(text);
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  // The whole text must be used up: "1-2" passes the character check, but strtod stops after the
  // 1. A value such as 1e999 becomes infinite and is turned down here too.
  if (end != digits.c_str() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

double numberAt(const Line& line, std::string_view text) {
  const std::optional<double> value = numberFrom(text);
  if (!value) refuse(line.number, trLater("\"%s\" is not a number"), {trimmed(text).substr(0, 40)});
  return *value;
}

// A float32 as the older format stores it, back at the decimal that was typed:
// the shortest decimal that gives the same float32 ("43.639999" is 43.64).
double typedFromFloat32(const Line& line, double value) {
  // Has to come before the cast, as converting a double beyond the range of float is undefined.
  if (std::fabs(value) > std::numeric_limits<float>::max()) {
    refuse(line.number, trLater("%s is too large for the file's numbers"), {shortestDecimal(value)});
  }
  const float stored = static_cast<float>(value);
  char digits[40];
  // Nine significant digits are enough to tell any two float32 values apart, so the loop ends with
  // a match. For 43.639999 the tries are 4e+01, 44, 43.6 and 43.64, and the last gives the same
  // float32.
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(digits, sizeof digits, "%.*g", precision, static_cast<double>(stored));
    if (std::strtof(digits, nullptr) == stored) break;
  }
  const double typed = std::strtod(digits, nullptr);
  return typed;
}

// A run of blanks counts as one separator, so no field is ever empty, and a blank text gives an
// empty list.
std::vector<std::string_view> fieldsOf(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r') ++at;
    if (at > start) fields.push_back(text.substr(start, at - start));
  }
  return fields;
}

// A blank text gives an empty list and no error. Callers rely on this: checkMirror then reports
// missing edges, and localTime takes it as no time given.
std::vector<double> numbersAt(const Line& line, std::string_view text, bool float32) {
  std::vector<double> values;
  for (std::string_view field : fieldsOf(text)) {
    const double value = numberAt(line, field);
    values.push_back(float32 ? typedFromFloat32(line, value) : value);
  }
  return values;
}

bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the first byte give the length of the sequence: 0xC3 >> 5 is 6, so two
    // bytes. 0 marks a byte that cannot start one.
    const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      // Each further byte must begin with the bits 10. This is what usually exposes Latin-1: 0xE9
      // announces three bytes, and an ordinary letter after it fails here.
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += length;
  }
  return true;
}

// A text of the files in UTF-8: taken as UTF-8 where it is valid UTF-8, else
// as Latin-1, the older format's encoding. Control characters become blanks.
std::string utf8Text(std::string_view text) {
  text = trimmed(text);
  std::string out;
  if (validUtf8(text)) {
    out.assign(text);
  } else {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        out += c;
      } else {
        // Latin-1 codes equal the Unicode code points, so two bytes hold each of them: 0xE9
        // becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
  }
  // Runs on the finished UTF-8. Bytes from 0x80 up are left alone, so no multi-byte character is
  // broken.
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

std::string decimalText(int value) { return std::to_string(value); }

// The data entry's rules for the geometry, with the line each value came from.
struct GeometryLines {
  // A line stays 0 when the file does not give the value, as with a foucault2 file without
  // HoleDiameter.
  int aperture = 0;
  int radius = 0;
  int innerEdge = 0;
  int edges = 0;
};

// Refuses the file at the first rule broken. The order matters: the aperture is checked before the
// focal length and the edges are measured against it, and the inner edge before it serves as the
// start of the ascending edges.
void checkMirror(const PeerMirror& mirror, const GeometryLines& lines, int maxZoneCount) {
  if (!(mirror.aperture > 0 && mirror.aperture <= maxAperture)) {
    refuse(lines.aperture, trLater("the aperture %s mm is outside 0 to 1000 mm"), {shortestDecimal(mirror.aperture)});
  }
  const double focalLength = mirror.radiusOfCurvature / 2;
  // The mirror holds the radius of curvature, twice the focal length: with an aperture of 200 mm a
  // radius of 1600 gives 800 and passes, while 300 gives 150 and is refused.
  if (!(focalLength > mirror.aperture && focalLength <= maxFocalLength)) {
    refuse(lines.radius, trLater("the focal length %s mm is not above the aperture and at most 5000 mm"),
           {shortestDecimal(focalLength)});
  }
  if (mirror.outerEdges.empty()) refuse(lines.edges, trLater("no zone edges"));
  if (mirror.zoneCount() > maxZoneCount) {
    refuse(lines.edges, trLater("%s zones, more than the %s the program holds"),
           {decimalText(mirror.zoneCount()), decimalText(maxZoneCount)});
  }
  if (!(mirror.innerEdge >= 0 && mirror.innerEdge < mirror.aperture / 2)) {
    refuse(lines.innerEdge, trLater("the inner edge %s mm lies outside the mirror"), {shortestDecimal(mirror.innerEdge)});
  }
  double previous = mirror.innerEdge;
  for (const double edge : mirror.outerEdges) {
    // Equal edges are refused as well, so each zone has a width above 0. The first outer edge is
    // compared with the inner edge.
    if (!(edge > previous)) {
      refuse(lines.edges, trLater("the zone edges do not ascend (%s mm after %s mm)"),
             {shortestDecimal(edge), shortestDecimal(previous)});
    }
    // The last edge may lie inside the mirror's radius, but not outside it.
    if (edge > mirror.aperture / 2) {
      refuse(lines.edges, trLater("the zone edge %s mm lies beyond the aperture's radius %s mm"),
             {shortestDecimal(edge), shortestDecimal(mirror.aperture / 2)});
    }
    previous = edge;
  }
}

// A measure's readings: one per zone, all of them a zone test of their own.
void judgeReadings(PeerMeasure& measure, int zoneCount) {
  // Too few readings only mark the measure, so the others of the file can still be used. Too many
  // are not looked for here: the readers of keyed files refuse them beforehand.
  for (const std::vector<double>& pass : measure.passes) {
    if (static_cast<int>(pass.size()) < zoneCount) {
      measure.notImported = substitute(tr("%s readings for %s zones"),
                                       {decimalText(static_cast<int>(pass.size())), decimalText(zoneCount)});
      return;
    }
  }
  // One reading other than 0 in any pass is enough to keep the measure.
  const bool zeros = std::all_of(measure.passes.begin(), measure.passes.end(), [](const std::vector<double>& pass) {
    return std::all_of(pass.begin(), pass.end(), [](double value) { return value == 0; });
  });
  if (zeros) measure.notImported = tr("only zeros");
}

// "day month year hour minute", local time.
std::optional<std::int64_t> localTime(const Line& line, std::string_view text) {
  const std::vector<double> parts = numbersAt(line, text, false);
  if (parts.empty()) return std::nullopt;
  // The range is checked along with wholeness, so the casts to int below cannot overflow.
  const auto whole = [](double value, double low, double high) {
    return value == std::floor(value) && value >= low && value <= high;
  };
  if (parts.size() != 5 || !whole(parts[0], 1, 31) || !whole(parts[1], 1, 12) || !whole(parts[2], 1900, 9999) ||
      !whole(parts[3], 0, 23) || !whole(parts[4], 0, 59)) {
    refuse(line.number, trLater("\"%s\" is no time of the form \"day month year hour minute\""), {trimmed(text).substr(0, 40)});
  }
  std::tm local{};
  local.tm_mday = static_cast<int>(parts[0]);
  // std::tm counts months from 0 and years from 1900: "5 3 2020 14 30" gives tm_mon 2 and tm_year
  // 120.
  local.tm_mon = static_cast<int>(parts[1]) - 1;
  local.tm_year = static_cast<int>(parts[2]) - 1900;
  local.tm_hour = static_cast<int>(parts[3]);
  local.tm_min = static_cast<int>(parts[4]);
  // A negative value lets mktime find out whether daylight saving time applied. With 0, summer
  // times would be read as standard time.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

// key=value lines; for the older format grouped by their [section].
struct Entry {
  // Kept with the value so that a fault found later, when the value is converted, can still name
  // its line.
  Line line;
  std::string_view value;
};
using Entries = std::map<std::string, Entry, std::less<>>;

std::pair<std::string_view, std::string_view> keyValue(const Line& line) {
  // The first equals sign separates, so a value may contain more of them: "Name=a=b" has the value
  // "a=b". The key is trimmed here, the value only where it is read.
  const std::size_t equals = line.text.find('=');
  if (equals == std::string_view::npos) refuse(line.number, trLater("a line that is no key=value"));
  return {trimmed(line.text.substr(0, equals)), line.text.substr(equals + 1)};
}

// A missing key has no line of its own, so the error points to the last line of the file. The
// reference returned lives as long as the map.
const Entry& required(const Entries& entries, std::string_view key, int lastLine) {
  const auto found = entries.find(key);
  if (found == entries.end()) refuse(lastLine, trLater("the key %s is missing"), {key});
  return found->second;
}

// Null when the key is absent, which the callers take as "leave the default".
const Entry* optionalEntry(const Entries& entries, std::string_view key) {
  const auto found = entries.find(key);
  return found == entries.end() ? nullptr : &found->second;
}

bool flagAt(const Entry& entry) {
  // Compared as a number, so "1.0" counts as 1 as well.
  const double value = numberAt(entry.line, entry.value);
  if (value != 0 && value != 1) refuse(entry.line.number, trLater("%s is neither 0 nor 1"), {trimmed(entry.value)});
  return value == 1;
}

int wholeAt(const Entry& entry, int low, int high) {
  const double value = numberAt(entry.line, entry.value);
  // The range check precedes the cast, which is only defined for values an int can hold. "5.0" is
  // accepted as 5.
  if (value != std::floor(value) || value < low || value > high) {
    refuse(entry.line.number, trLater("%s is no whole number from %s to %s"),
           {trimmed(entry.value).substr(0, 40), decimalText(low), decimalText(high)});
  }
  return static_cast<int>(value);
}

}  // namespace

// The counterpart of peerFormatName: a format added to one must be added to the other, or its name
// no longer leads back to it.
std::optional<PeerFormat> peerFormatNamed(std::string_view name) {
  if (name == "mir") return PeerFormat::mir;
  if (name == "foucault2") return PeerFormat::foucault2;
  if (name == "tex") return PeerFormat::tex;
  return std::nullopt;
}

const char* peerFormatName(PeerFormat format) {
  switch (format) {
    case PeerFormat::mir: return "mir";
    case PeerFormat::foucault2: return "foucault2";
    case PeerFormat::tex: return "tex";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

std::optional<DetectedFormat> detectPeerFormat(std::string_view text) {
  // A NUL byte means the data is not one of these text formats.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  bool first = true;
  bool keyValues = false;
  for (const Line& line : linesOf(text)) {
    const std::string_view content = trimmed(line.text);
    if (content.empty()) continue;
    // A tex header counts only on the first line that is not blank. The same words further down do
    // not decide anything.
    if (first) {
      if (content.starts_with("# TEX mirror version")) return DetectedFormat{PeerFormat::tex, false};
      if (content.starts_with("# TEX readings version")) return DetectedFormat{PeerFormat::tex, true};
      first = false;
    }
    // Decides at once, even after keys that looked like foucault2: a mir file has an Hx key too,
    // and its section line tells the two apart.
    if (content == "[General]") return DetectedFormat{PeerFormat::mir, false};
    const std::size_t equals = content.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = trimmed(content.substr(0, equals));
      // Only noted, not returned, because a [General] line may still follow. The suffix catches
      // numbered items such as "3.Type".
      if (key == "Diameter" || key == "Hx" || key == "Focal" || key.ends_with(".Type")) keyValues = true;
    }
  }
  if (keyValues) return DetectedFormat{PeerFormat::foucault2, false};
  return std::nullopt;
}

// Works in two stages: all entries are collected by section first and looked up afterwards, so
// sections and keys may come in any order.
PeerArchive readMirFile(std::string_view text, int maxZoneCount) {
  std::map<std::string, Entries, std::less<>> sections;
  std::string section;
  int lastLine = 0;
  for (const Line& line : linesOf(text)) {
    lastLine = line.number;
    const std::string_view content = trimmed(line.text);
    if (content.empty() || content.front() == ';' || content.front() == '#') continue;
    if (content.front() == '[') {
      if (content.back() != ']') refuse(line.number, trLater("a section name without its closing bracket"));
      section.assign(content.substr(1, content.size() - 2));
      continue;
    }
    const auto [key, value] = keyValue(line);
    // The last of several equal keys wins, also when a section appears twice. Keys before any
    // section line go under the empty name.
    sections[section].insert_or_assign(std::string(key), Entry{line, value});
  }
  const auto sectionNamed = [&](std::string_view name) -> const Entries& {
    static const Entries none;
    const auto found = sections.find(name);
    return found == sections.end() ? none : found->second;
  };
  const Entries& general = sectionNamed("General");
  if (general.empty()) refuse(0, trLater("the section [General] is missing"));

  PeerArchive archive;
  archive.format = PeerFormat::mir;
  PeerMirror& mirror = archive.mirror;
  GeometryLines lines;
  if (const Entry* title = optionalEntry(general, "Title")) mirror.name = utf8Text(title->value);
  mirror.movingSource = flagAt(required(general, "MovingLight", lastLine));
  const Entry& zones = required(general, "NZone", lastLine);
  // The limit of 1000 only keeps the count plausible; the program's own limit is applied in
  // checkMirror.
  const int zoneCount = wholeAt(zones, 1, 1000);
  const Entry& hole = required(general, "Hole", lastLine);
  // Hole is taken as a radius and Ray as the radius of curvature, both unscaled, unlike the hole
  // diameter and focal length of a foucault2 file.
  mirror.innerEdge = typedFromFloat32(hole.line, numberAt(hole.line, hole.value));
  lines.innerEdge = hole.line.number;
  const Entry& ray = required(general, "Ray", lastLine);
  mirror.radiusOfCurvature = typedFromFloat32(ray.line, numberAt(ray.line, ray.value));
  lines.radius = ray.line.number;
  const Entry& aperture = required(general, "D", lastLine);
  mirror.aperture = typedFromFloat32(aperture.line, numberAt(aperture.line, aperture.value));
  lines.aperture = aperture.line.number;
  if (const Entry* conic = optionalEntry(general, "ConicalConstant")) {
    mirror.targetConic = typedFromFloat32(conic->line, numberAt(conic->line, conic->value));
  }
  const Entry& hx = required(general, "Hx", lastLine);
  mirror.outerEdges = numbersAt(hx.line, hx.value, true);
  lines.edges = hx.line.number;
  // Compared before checkMirror, so a count that does not match is reported as such and not as a
  // fault of the geometry.
  if (mirror.zoneCount() != zoneCount) {
    refuse(hx.line.number, trLater("NZone is %s but Hx holds %s edges"),
           {decimalText(zoneCount), decimalText(mirror.zoneCount())});
  }
  checkMirror(mirror, lines, maxZoneCount);

  const Entries& measures = sectionNamed("Measure");
  const int measureCount = wholeAt(required(general, "NBmes", lastLine), 0, 100000);
  const Entries& comments = sectionNamed("Comment");
  const Entries& work = sectionNamed("WorkBefore");
  const Entries& aspects = sectionNamed("Aspect");
  const Entries& times = sectionNamed("LocalTime");
  // The measures are numbered from 0: NBmes=2 needs Measure0 and Measure1. A gap refuses the whole
  // file, while the comment, work, aspect and time of a measure may be absent.
  for (int number = 0; number < measureCount; ++number) {
    const std::string index = decimalText(number);
    const Entry* readings = optionalEntry(measures, "Measure" + index);
    if (!readings) {
      refuse(lastLine, trLater("Measure%s is missing, though NBmes counts %s measures"), {index, decimalText(measureCount)});
    }
    PeerMeasure measure;
    measure.number = number;
    measure.passes.push_back(numbersAt(readings->line, readings->value, true));
    // More readings than zones cannot be assigned to zones, so the file is refused; fewer are left
    // to judgeReadings, which only marks the measure.
    if (static_cast<int>(measure.passes.front().size()) > zoneCount) {
      refuse(readings->line.number, trLater("%s readings for %s zones"),
             {decimalText(static_cast<int>(measure.passes.front().size())), decimalText(zoneCount)});
    }
    if (const Entry* entry = optionalEntry(comments, "Comment" + index)) measure.comment = utf8Text(entry->value);
    if (const Entry* entry = optionalEntry(work, "WorkBefore" + index)) measure.workBefore = utf8Text(entry->value);
    if (const Entry* entry = optionalEntry(aspects, "Aspect" + index)) measure.aspect = utf8Text(entry->value);
    if (const Entry* entry = optionalEntry(times, "Time" + index)) measure.when = localTime(entry->line, entry->value);
    judgeReadings(measure, zoneCount);
    archive.measures.push_back(std::move(measure));
  }
  return archive;
}

PeerArchive readFoucault2File(std::string_view text, int maxZoneCount) {
  Entries global;
  // Item number -> its fields ("Type", "Measure", "Measure.Aspect", ...).
  std::map<long long, Entries> items;
  int lastLine = 0;
  for (const Line& line : linesOf(text)) {
    lastLine = line.number;
    if (trimmed(line.text).empty()) continue;
    const auto [key, value] = keyValue(line);
    const std::size_t dot = key.find('.');
    long long item = 0;
    // Splits at the first dot only: "12.Measure.Aspect" is item 12 with the field
    // "Measure.Aspect". At most nine characters are allowed before the dot, so the number also
    // fits the int it is cast to later. A key whose front part is not entirely a number belongs to
    // the global keys.
    const bool numbered = dot != std::string_view::npos && dot > 0 && dot <= 9 &&
                          std::from_chars(key.data(), key.data() + dot, item).ptr == key.data() + dot;
    if (numbered) {
      items[item].insert_or_assign(std::string(key.substr(dot + 1)), Entry{line, value});
    } else {
      global.insert_or_assign(std::string(key), Entry{line, value});
    }
  }

  PeerArchive archive;
  archive.format = PeerFormat::foucault2;
  PeerMirror& mirror = archive.mirror;
  GeometryLines lines;
  if (const Entry* name = optionalEntry(global, "Name")) mirror.name = utf8Text(name->value);
  const Entry& diameter = required(global, "Diameter", lastLine);
  mirror.aperture = numberAt(diameter.line, diameter.value);
  lines.aperture = diameter.line.number;
  const Entry& focal = required(global, "Focal", lastLine);
  // The file gives the focal length and the mirror holds the radius of curvature: Focal=1200
  // becomes 2400.
  mirror.radiusOfCurvature = 2 * numberAt(focal.line, focal.value);
  lines.radius = focal.line.number;
  if (const Entry* hole = optionalEntry(global, "HoleDiameter")) {
    // The file gives a diameter, but zone edges are radii.
    mirror.innerEdge = numberAt(hole->line, hole->value) / 2;
    lines.innerEdge = hole->line.number;
  }
  if (const Entry* conic = optionalEntry(global, "Conical")) mirror.targetConic = numberAt(conic->line, conic->value);
  // Either key will do, with MovingLight preferred. When both are absent the error names
  // MovingLight.
  const Entry* moving = optionalEntry(global, "MovingLight");
  if (!moving) moving = optionalEntry(global, "IsSlitMoving");
  if (!moving) refuse(lastLine, trLater("the key %s is missing"), {"MovingLight"});
  mirror.movingSource = flagAt(*moving);
  const Entry& hx = required(global, "Hx", lastLine);
  mirror.outerEdges = numbersAt(hx.line, hx.value, false);
  lines.edges = hx.line.number;
  checkMirror(mirror, lines, maxZoneCount);

  // Work is done before the measure that follows it; a comment says what was
  // seen at the measure before it (or, before any, at the next one).
  std::string workSince;
  // Both texts wait for the next measure. For the items comment, work, measure, comment, the
  // measure gets the first comment and the work, and the last comment is joined to it afterwards.
  std::string commentBeforeAny;
  // The map runs in ascending item number, whatever the order of lines in the file: item 2 comes
  // before item 10. Which work and comment go with which measure depends on this order.
  for (const auto& [number, fields] : items) {
    const Entry* type = optionalEntry(fields, "Type");
    if (!type) refuse(fields.begin()->second.line.number, trLater("item %s has no Type"), {decimalText(static_cast<int>(number))});
    const std::string_view kind = trimmed(type->value);
    // Several texts for one measure are joined with " / ", and empty ones leave no separator
    // behind.
    const auto join = [](std::string& to, const std::string& part) {
      if (part.empty()) return;
      if (!to.empty()) to += " / ";
      to += part;
    };
    if (kind == "MirrorWork") {
      if (const Entry* entry = optionalEntry(fields, "Work")) join(workSince, utf8Text(entry->value));
    } else if (kind == "MirrorComment") {
      if (const Entry* entry = optionalEntry(fields, "Comment")) {
        if (archive.measures.empty()) {
          join(commentBeforeAny, utf8Text(entry->value));
        } else {
          join(archive.measures.back().comment, utf8Text(entry->value));
        }
      }
    } else if (kind == "MirrorCouderMeasure") {
      PeerMeasure measure;
      measure.number = static_cast<int>(number);
      const Entry& readings = required(fields, "Measure", lastLine);
      measure.passes.push_back(numbersAt(readings.line, readings.value, false));
      if (const Entry* entry = optionalEntry(fields, "Measure.Aspect")) measure.aspect = utf8Text(entry->value);
      if (const Entry* when = optionalEntry(fields, "When")) {
        const double seconds = numberAt(when->line, when->value);
        // Checked before the cast to a whole number below, which is defined only for values that
        // fit.
        if (seconds != std::floor(seconds) || seconds < 0 || seconds > 253402300799.0) {
          refuse(when->line.number, trLater("%s is no time in seconds"), {trimmed(when->value).substr(0, 40)});
        }
        // 0 stands for no time, the value foucault2Text writes when a measure has none.
        if (seconds > 0) measure.when = static_cast<std::int64_t>(seconds);
      }
      measure.workBefore = std::move(workSince);
      // A string that was moved from has an unspecified content, so it is cleared. Otherwise the
      // next measure could inherit this work.
      workSince.clear();
      measure.comment = std::move(commentBeforeAny);
      commentBeforeAny.clear();
      // Such a measure is listed with its reason, and its readings are not counted against the
      // zones, since they do not belong to them.
      if (optionalEntry(fields, "UnmaskedHM")) {
        measure.notImported = tr("an unmasked measure: knife positions with the radius seen nulled, no zone readings");
      } else {
        if (static_cast<int>(measure.passes.front().size()) > mirror.zoneCount()) {
          refuse(readings.line.number, trLater("%s readings for %s zones"),
                 {decimalText(static_cast<int>(measure.passes.front().size())), decimalText(mirror.zoneCount())});
        }
        judgeReadings(measure, mirror.zoneCount());
      }
      archive.measures.push_back(std::move(measure));
    }
  }
  return archive;
}

namespace {

// The one-value lines of a tex file, in order, with their line numbers.
class TexLines {
 public:
  explicit TexLines(std::string_view text) {
    // Blank lines are dropped, but the others keep their numbers from the file, so errors still
    // point to the right place.
    for (const Line& line : linesOf(text)) {
      if (!trimmed(line.text).empty()) lines_.push_back(line);
    }
  }
  // Takes one line and moves on. The callers ask strictly in the order of the file, so one call
  // too many or too few shifts every value after it.
  const Line& next() {
    if (at_ >= lines_.size()) refuse(lines_.empty() ? 0 : lines_.back().number, trLater("the file ends early"));
    return lines_[at_++];
  }
  std::string_view text() { return trimmed(next().text); }
  double number() {
    const Line& line = next();
    return numberAt(line, line.text);
  }
  int whole(int low, int high) {
    const Line& line = next();
    // The same rule as wholeAt, for a value known by its position and not by a key.
    const double value = numberAt(line, line.text);
    if (value != std::floor(value) || value < low || value > high) {
      refuse(line.number, trLater("%s is no whole number from %s to %s"),
             {trimmed(line.text).substr(0, 40), decimalText(low), decimalText(high)});
    }
    return static_cast<int>(value);
  }
  // The line of the value taken last, so it has to be asked for before the next value is read; 1
  // while nothing has been taken.
  int lineNumber() const { return at_ == 0 ? 1 : lines_[at_ - 1].number; }
  bool atEnd() const { return at_ >= lines_.size(); }

 private:
  std::vector<Line> lines_;
  std::size_t at_ = 0;
};

// Returns the millimetres in one unit, a factor for every length that follows: 8 inches become 8 ·
// 25.4 = 203.2 mm.
double texUnit(TexLines& lines) {
  const std::string_view unit = lines.text();
  if (unit == "millimeters") return 1;
  if (unit == "centimeters") return 10;
  if (unit == "inches") return 25.4;
  refuse(lines.lineNumber(), trLater("unknown unit \"%s\" (millimeters, centimeters or inches)"), {unit.substr(0, 40)});
}

bool texMoving(TexLines& lines) {
  const std::string_view type = lines.text();
  if (type == "m") return true;
  if (type == "f") return false;
  refuse(lines.lineNumber(), trLater("unknown tester type \"%s\" (f or m)"), {type.substr(0, 40)});
}

// The readings file repeats the tester type, the zone count and the edges. All must agree with the
// mirror, or the readings would be assigned to zones they were not taken in.
PeerMeasure texMeasure(const PeerMirror& mirror, std::string_view readingsText) {
  const int zoneCount = mirror.zoneCount();
  TexLines r(readingsText);
  if (!r.text().starts_with("# TEX readings version")) refuse(1, trLater("no readings file (\"# TEX readings version\")"));
  // The readings file names its own unit, which may differ from the mirror file's; everything is
  // compared and stored in millimetres.
  const double readingUnit = texUnit(r);
  if (texMoving(r) != mirror.movingSource) refuse(r.lineNumber(), trLater("the tester type differs from the mirror file's"));
  if (r.whole(1, 1000) != zoneCount) refuse(r.lineNumber(), trLater("the zone count differs from the mirror file's"));
  for (int edge = 0; edge <= zoneCount; ++edge) {
    const double value = r.number() * readingUnit;
    const double expected = edge == 0 ? mirror.innerEdge : mirror.outerEdges[static_cast<std::size_t>(edge - 1)];
    // Leaves room for rounding, for instance between inches and millimetres: 1e-6 of the edge, but
    // at least 1e-6 mm. An edge at 101.6 mm may differ by about 0.0001 mm.
    if (std::fabs(value - expected) > 1e-6 * std::max(1.0, std::fabs(expected))) {
      refuse(r.lineNumber(), trLater("the zone edges differ from the mirror file's"));
    }
  }
  PeerMeasure measure;
  // The wide limit lets a count such as 3 through to the check below, whose message says what the
  // program holds. Both counts are thus small before they are multiplied for the number of passes.
  measure.diameterCount = r.whole(1, 1000);
  if (measure.diameterCount > maxDiameters) {
    refuse(r.lineNumber(), trLater("%s diameters, more than the 2 the program holds"), {decimalText(measure.diameterCount)});
  }
  measure.measurementsPerZone = r.whole(1, 1000);
  if (measure.measurementsPerZone > maxMeasurements) {
    refuse(r.lineNumber(), trLater("%s readings per zone, more than the 5 the program holds"),
           {decimalText(measure.measurementsPerZone)});
  }
  // The file runs diameter, zone, reading; the passes run diameter, reading.
  measure.passes.assign(static_cast<std::size_t>(measure.diameterCount * measure.measurementsPerZone),
                        std::vector<double>(static_cast<std::size_t>(zoneCount)));
  for (int diameter = 0; diameter < measure.diameterCount; ++diameter) {
    for (int zone = 0; zone < zoneCount; ++zone) {
      for (int reading = 0; reading < measure.measurementsPerZone; ++reading) {
        // With 2 diameters of 3 readings there are 6 passes: diameter 1, reading 2 goes to pass 1
        // · 3 + 2 = 5, the last.
        measure.passes[static_cast<std::size_t>(diameter * measure.measurementsPerZone + reading)]
                      [static_cast<std::size_t>(zone)] = r.number() * readingUnit;
      }
    }
  }
  // Left-over lines mean that the counts and the data disagree, so the values read so far may sit
  // in the wrong zones.
  if (!r.atEnd()) refuse(r.lineNumber() + 1, trLater("more readings than the file's counts say"));
  return measure;
}

}  // namespace

// Reads the mirror file by position and then the readings file against it. The result always holds
// a single measure.
PeerArchive readTexFiles(std::string_view mirrorText, std::string_view readingsText, int maxZoneCount) {
  PeerArchive archive;
  archive.format = PeerFormat::tex;
  PeerMirror& mirror = archive.mirror;
  GeometryLines lines;
  TexLines m(mirrorText);
  if (!m.text().starts_with("# TEX mirror version")) refuse(1, trLater("no mirror file (\"# TEX mirror version\")"));
  mirror.name = utf8Text(m.next().text);
  const double unit = texUnit(m);
  mirror.aperture = m.number() * unit;
  lines.aperture = m.lineNumber();
  mirror.radiusOfCurvature = m.number() * unit;
  lines.radius = m.lineNumber();
  const int zoneCount = m.whole(1, 1000);
  // The value is not used, but it has to be taken for the next line to be the tester type.
  m.whole(1, 1000);  // readings per zone: the readings file says how many it holds
  mirror.movingSource = texMoving(m);
  m.whole(1, 1000);  // diameters: likewise
  mirror.innerEdge = m.number() * unit;
  lines.innerEdge = m.lineNumber();
  for (int zone = 1; zone <= zoneCount; ++zone) mirror.outerEdges.push_back(m.number() * unit);
  // All outer edges share one line number, that of the last edge.
  lines.edges = m.lineNumber();
  checkMirror(mirror, lines, maxZoneCount);

  PeerMeasure measure;
  try {
    measure = texMeasure(mirror, readingsText);
  } catch (const PeerFileError& error) {
    // Both files have their own line numbers, so the error is thrown again with a mark that its
    // line belongs to the readings file. Errors of the mirror file go out without it.
    throw PeerFileError(error.line(), error.what(), true);
  }
  // texMeasure gives every pass its full number of zones, so only the check for zeros can apply
  // here.
  judgeReadings(measure, zoneCount);
  archive.measures.push_back(std::move(measure));
  return archive;
}

std::string shortestDecimal(double value) {
  // Plain decimals for the lengths and readings of a mirror ("310", not
  // "3.1e+02"); the exponent form only far from them.
  const double size = std::fabs(value);
  // Within this range the exponent form is never needed to give the value back.
  const bool plain = size == 0 || (size >= 1e-4 && size < 1e15);
  char digits[40];
  // 17 significant digits bring back any finite double exactly, so the loop ends with a match.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(digits, sizeof digits, "%.*g", precision, value);
    // "%g" changes to the exponent form while the precision is below the number of digits before
    // the point. For 310 the tries "3e+02" and "3.1e+02" are passed over, and "310" is taken.
    if (plain && std::strchr(digits, 'e')) continue;
    if (std::strtod(digits, nullptr) == value) break;
  }
  return digits;
}

namespace {

// Separated by single blanks, as fieldsOf splits them; each number reads back as the same double.
std::string joined(const std::vector<double>& values) {
  std::string text;
  for (const double value : values) {
    if (!text.empty()) text += ' ';
    text += shortestDecimal(value);
  }
  return text;
}

// A text on one key=value line: no line breaks.
std::string oneLine(std::string text) {
  // A line break inside a value would start a new line of the file, which the reader would take
  // for another key or refuse.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The mean over the passes of each zone, as a measure of one pass holds it.
std::vector<double> meanPass(const PeerMeasure& measure) {
  std::vector<double> mean(measure.passes.empty() ? 0 : measure.passes.front().size(), 0.0);
  for (const std::vector<double>& pass : measure.passes) {
    // The first pass sets the number of zones, so no other pass may be shorter than it.
    for (std::size_t zone = 0; zone < mean.size(); ++zone) mean[zone] += pass[zone];
  }
  for (double& value : mean) value /= static_cast<double>(measure.passes.size());
  return mean;
}

}  // namespace

// Writes each measure as up to three items in the order work, measure, comment. readFoucault2File
// attaches work to the measure after it and comments to the one before, so this order brings each
// text back to its measure.
std::string foucault2Text(const PeerMirror& mirror, const std::vector<PeerMeasure>& measures) {
  std::string text;
  int item = 0;
  // Uses the current item number, which is raised only after the last field of an item: a first
  // measure with work and comment takes the items 0, 1 and 2.
  const auto field = [&](const char* key, const std::string& value) {
    text += decimalText(item) + "." + key + "=" + value + "\n";
  };
  for (const PeerMeasure& measure : measures) {
    const std::string when = measure.when ? std::to_string(*measure.when) : "0";
    if (!measure.workBefore.empty()) {
      field("Duration", "0");
      field("Type", "MirrorWork");
      field("When", when);
      field("Work", oneLine(measure.workBefore));
      field("WorkType", "0");
      ++item;
    }
    // An item holds one row of readings, so several passes are written as their mean and cannot be
    // recovered from the file.
    field("Measure", joined(measure.passes.size() == 1 ? measure.passes.front() : meanPass(measure)));
    field("Measure.Aspect", oneLine(measure.aspect));
    field("Type", "MirrorCouderMeasure");
    field("When", when);
    ++item;
    if (!measure.comment.empty()) {
      field("Comment", oneLine(measure.comment));
      field("Type", "MirrorComment");
      field("When", when);
      ++item;
    }
  }
  text += "Conical=" + shortestDecimal(mirror.targetConic) + "\n";
  text += "Diameter=" + shortestDecimal(mirror.aperture) + "\n";
  // Focal length and hole diameter undo the conversions of the reader: a radius of curvature of
  // 2400 is written as 1200, an inner edge of 20 as 40.
  text += "Focal=" + shortestDecimal(mirror.radiusOfCurvature / 2) + "\n";
  text += "HoleDiameter=" + shortestDecimal(mirror.innerEdge * 2) + "\n";
  text += "Hx=" + joined(mirror.outerEdges) + "\n";
  text += std::string("MovingLight=") + (mirror.movingSource ? "1" : "0") + "\n";
  text += "Name=" + oneLine(mirror.name) + "\n";
  return text;
}

// The lines carry no keys, so their order must stay the one readTexFiles takes them in. Lengths
// are written in millimetres, as the third line says.
std::string texMirrorText(const PeerMirror& mirror, const PeerMeasure& measure) {
  std::string text = "# TEX mirror version 4.0+\n";
  // An empty name needs a substitute: TexLines skips blank lines, and the unit would then be read
  // as the name.
  text += (mirror.name.empty() ? std::string("Lumaret") : oneLine(mirror.name)) + "\n";
  text += "millimeters\n";
  text += shortestDecimal(mirror.aperture) + "\n";
  text += shortestDecimal(mirror.radiusOfCurvature) + "\n";
  text += decimalText(mirror.zoneCount()) + "\n";
  text += decimalText(measure.measurementsPerZone) + "\n";
  text += std::string(mirror.movingSource ? "m" : "f") + "\n";
  text += decimalText(measure.diameterCount) + "\n";
  text += shortestDecimal(mirror.innerEdge) + "\n";
  for (const double edge : mirror.outerEdges) text += shortestDecimal(edge) + "\n";
  return text;
}

// Must keep the order texMeasure reads. Here the number of diameters comes before the readings per
// zone, the other way round than in the mirror file.
std::string texReadingsText(const PeerMirror& mirror, const PeerMeasure& measure) {
  std::string text = "# TEX readings version 4.0+\nmillimeters\n";
  text += std::string(mirror.movingSource ? "m" : "f") + "\n";
  text += decimalText(mirror.zoneCount()) + "\n";
  text += shortestDecimal(mirror.innerEdge) + "\n";
  for (const double edge : mirror.outerEdges) text += shortestDecimal(edge) + "\n";
  text += decimalText(measure.diameterCount) + "\n";
  text += decimalText(measure.measurementsPerZone) + "\n";
  for (int diameter = 0; diameter < measure.diameterCount; ++diameter) {
    for (int zone = 0; zone < mirror.zoneCount(); ++zone) {
      for (int reading = 0; reading < measure.measurementsPerZone; ++reading) {
        // The same pass index as in texMeasure. The measure must hold diameters times readings per
        // zone passes, each with a value for every zone.
        text += shortestDecimal(measure.passes[static_cast<std::size_t>(diameter * measure.measurementsPerZone + reading)]
                                              [static_cast<std::size_t>(zone)]) +
                "\n";
      }
    }
  }
  return text;
}

}  // namespace lumaret
