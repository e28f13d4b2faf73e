/*
 * Writes the single readings behind a test's zone means to a text file beside its .dat file, and
 * reads them back. Both directions turn on one rule: the readings must average to the means the
 * .dat file holds, so a pair that does not belong together is neither written nor taken over.
 * Writing goes from that check through the whole text to the channel, line by line. Reading parses
 * header and readings into a fresh object, compares the means and only then moves it into the
 * test. Misfits inside the parser travel as a thrown Unfit, which the loader turns into a state
 * and a reason.
 */
#include "readings/SingleReadingsFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/Version.h"
#include "console/Console.h"
#include "console/ExactDecimal.h"
#include "console/NumberFormat.h"

namespace lumaret {

namespace {

// One channel serves both reading and writing, so it must be free whenever either starts.
constexpr int singleReadingsChannel = 3;
constexpr std::string_view dataExtension = ".dat";
constexpr std::string_view singleReadingsExtension = ".ein";
// The first entry names the format and its version.
constexpr std::string_view formatName = "lumaret-einzelwerte";
// The reader compares this as exact text, so raising it makes files written with the earlier
// number unreadable unless readEntries learns to accept both.
constexpr int formatVersion = 1;
constexpr std::string_view endEntry = "ende";

// The unit names of the file, by unitChoice (0 and 1 are both mm).
struct UnitName {
  int choice;
  std::string_view name;
  // Millimetres per typed unit: 250 typed in mm/100 is 2.5 mm. The file's faktor must equal this
  // exactly.
  double factor;
};
constexpr std::array<UnitName, 3> unitNames{{{1, "mm", 1.0}, {2, "mm/100", 0.01}, {3, "zoll", 25.4}}};

// Choice 0 is looked up as 1, so a test saved with choice 0 comes back with choice 1, the same
// unit. An unknown choice gives null.
const UnitName* unitOfChoice(int choice) {
  for (const UnitName& unit : unitNames) {
    if (unit.choice == (choice == 0 ? 1 : choice)) return &unit;
  }
  return nullptr;
}

const UnitName* unitOfName(std::string_view name) {
  for (const UnitName& unit : unitNames) {
    if (unit.name == name) return &unit;
  }
  return nullptr;
}

// The shortest text that reads back to exactly `value`.
std::string exactText(double value) { return shortestText(value); }

// The mean as the data file holds it: written to 16 digits and read back.
double asStored(double mean) {
  // Sixteen digits do not tell every double from its neighbour, so a freshly computed mean can
  // differ in its last bit from the one read back. Sending it through the same text first makes an
  // exact comparison possible.
  double stored = 0;
  parseDecimal(freeFormat(mean), stored);
  return stored;
}

// Whether the readings still explain the test's means. False when they are incomplete, cover
// another number of zones, or when a mean was changed without them.
bool meansAreStored(const TestRecord& test) {
  const SingleReadings& readings = test.singleReadings;
  if (!readings.complete() || readings.zoneCount != test.zoneCount) return false;
  for (int zone = 1; zone <= readings.zoneCount; ++zone) {
    // Both sides are rounded, since the test's means may be freshly computed or already read from
    // a file.
    if (asStored(readings.zoneMean(zone)) != asStored(test.meanReading[zone])) return false;
  }
  return true;
}

// A file that does not fit: the reason (UTF-8, in the locale's language), for
// the caller to report.
struct Unfit {
  std::string reason;
};

// Throws in every case, so callers may use a value after their check without an else branch.
[[noreturn]] void unfit(int line, const std::string& what) {
  throw Unfit{substitute(tr("entry %s: %s"), {std::to_string(line), what})};
}

// Splits at blanks, and several in a row count as one. The parts are views into `line` and last
// only as long as its text stays unchanged.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) parts.push_back(line.substr(start, i - start));
  }
  return parts;
}

// Infinities and NaN are refused: one of them would spoil the mean of its zone.
std::optional<double> finiteNumber(std::string_view text) {
  double value = 0;
  if (!readDecimal(text, value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  // The whole word must be used up, so "3a" and "3.0" are refused, as is a number too large for
  // int. from_chars takes no leading plus sign either.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the entries one line at a time: the file has no commas, so each line
// is one text item of the data-file reader.
class EntryReader {
 public:
  explicit EntryReader(Console& console) : console_(console) {}

  // The next entry that is not a comment, split into words; the line number
  // in `line`. Past the end of the file the reader raises error 62.
  std::vector<std::string_view> next() {
    for (;;) {
      // This overwrites the text behind the words returned before, so an entry must not be used
      // after the next call; whatever has to outlive it is copied.
      console_.readItem(singleReadingsChannel, text_);
      ++line_;
      if (!text_.empty() && text_.front() != '#') return words(text_);
    }
  }
  int line() const { return line_; }

 private:
  Console& console_;
  std::string text_;
  int line_ = 0;  // entries read, comments included (empty lines are skipped unseen)
};

// Reads the number of a two-word entry such as "zonen 5" and refuses anything outside low to high.
// The entry must hold at least its key, which the message quotes.
int countEntry(const std::vector<std::string_view>& entry, int line, int low, int high) {
  const std::optional<int> count = entry.size() == 2 ? wholeNumber(entry[1]) : std::nullopt;
  if (!count || *count < low || *count > high) {
    unfit(line, substitute(tr("%s not between %s and %s"),
                           {utf8FromCp437(std::string(entry[0])), std::to_string(low), std::to_string(high)}));
  }
  return *count;
}

// Takes the entries in three stages: the format line, the header, the readings up to "ende".
// Nothing after "ende" is read. The result is returned only when complete; every misfit throws
// before that.
SingleReadings readEntries(Console& console, int zoneCount) {
  EntryReader reader(console);
  std::vector<std::string_view> entry = reader.next();
  if (entry.size() != 2 || entry[0] != formatName || entry[1] != std::to_string(formatVersion)) {
    unfit(reader.line(), substitute(tr("not a single-readings file of version %s"), {std::to_string(formatVersion)}));
  }

  SingleReadings readings;
  // Null or empty means not seen yet. The header loop uses this to refuse repeats, and the check
  // after it to find what is absent.
  const UnitName* unit = nullptr;
  std::optional<double> factor;
  std::optional<bool> doubled;
  bool c1Seen = false;
  // The header entries, each once, in any order, up to the first reading.
  for (entry = reader.next(); !entry.empty() && entry[0] != "messwert" && entry[0] != endEntry;
       entry = reader.next()) {
    const std::string key(entry[0]);
    const int line = reader.line();
    // A second "einheit" fails the !unit test, matches no other branch and ends in the refusal at
    // the bottom; the other keys work the same way.
    if (key == "einheit" && !unit && entry.size() == 2) {
      unit = unitOfName(entry[1]);
      if (!unit) unfit(line, tr("the unit is mm, mm/100 or zoll"));
    } else if (key == "faktor" && !factor && entry.size() == 2) {
      factor = finiteNumber(entry[1]);
      if (!factor) unfit(line, tr("faktor is not a number"));
    } else if (key == "lichtquelle" && !doubled && entry.size() == 2 &&
               (entry[1] == lightSourceMoving || entry[1] == lightSourceFixed)) {
      doubled = entry[1] == lightSourceMoving;
    } else if (key == "durchmesser" && readings.diameterCount == 0) {
      // Zero can stand for "not read yet" because countEntry accepts nothing below 1.
      readings.diameterCount = countEntry(entry, line, 1, maxDiameterCount);
    } else if (key == "messungen" && readings.measurementsPerZone == 0) {
      readings.measurementsPerZone = countEntry(entry, line, 1, maxMeasurementsPerZone);
    } else if (key == "zonen" && readings.zoneCount == 0) {
      readings.zoneCount = countEntry(entry, line, 1, maxZones);
    } else if (key == "c1" && !c1Seen && entry.size() == 2 && finiteNumber(entry[1])) {
      // The c1 value only has to be a finite number; it is not kept in the readings.
      c1Seen = true;
    } else {
      unfit(line, substitute(tr("unknown, repeated or wrong entry \"%s\""), {utf8FromCp437(key)}));
    }
  }
  if (!unit || !factor || !doubled || readings.diameterCount == 0 || readings.measurementsPerZone == 0 ||
      readings.zoneCount == 0 || !c1Seen) {
    unfit(reader.line(),
          tr("header incomplete (einheit, faktor, lichtquelle, durchmesser, messungen, zonen, c1)"));
  }
  // Exact comparison works because the factor is written as the shortest text that reads back to
  // the same double.
  if (*factor != unit->factor) unfit(reader.line(), tr("faktor does not match the unit"));
  if (readings.zoneCount != zoneCount) {
    throw Unfit{substitute(tr("%s zones instead of the %s of the .dat file"),
                           {std::to_string(readings.zoneCount), std::to_string(zoneCount)})};
  }
  readings.unitChoice = unit->choice;
  readings.unitFactor = unit->factor;
  readings.doubled = *doubled;

  // Every reading once: "messwert DURCHMESSER MESSUNG ZONE WERT".
  const std::size_t count =
      static_cast<std::size_t>(readings.setCount()) * static_cast<std::size_t>(readings.zoneCount);
  // An optional for each slot tells a missing reading from one of 0, and shows a second one for
  // the same place.
  std::vector<std::optional<double>> values(count);
  for (; !entry.empty() && entry[0] == "messwert"; entry = reader.next()) {
    const int line = reader.line();
    if (entry.size() != 5) unfit(line, tr("messwert needs diameter, measurement, zone and value"));
    const std::optional<int> diameter = wholeNumber(entry[1]);
    const std::optional<int> measurement = wholeNumber(entry[2]);
    const std::optional<int> zone = wholeNumber(entry[3]);
    const std::optional<double> value = finiteNumber(entry[4]);
    if (!diameter || *diameter < 1 || *diameter > readings.diameterCount || !measurement || *measurement < 1 ||
        *measurement > readings.measurementsPerZone || !zone || *zone < 1 || *zone > readings.zoneCount) {
      unfit(line, tr("diameter, measurement or zone outside the counts"));
    }
    if (!value) unfit(line, tr("reading is not a number"));
    // Sets count the measurements of diameter 1 first, then those of diameter 2. With 2
    // measurements and 5 zones, "messwert 2 1 3" is set 2 and slot 2 * 5 + 2 = 12. The readings
    // may therefore come in any order.
    const int set = (*diameter - 1) * readings.measurementsPerZone + (*measurement - 1);
    std::optional<double>& slot =
        values[static_cast<std::size_t>(set) * static_cast<std::size_t>(readings.zoneCount) +
               static_cast<std::size_t>(*zone - 1)];
    if (slot) unfit(line, tr("reading given twice"));
    slot = value;
  }
  // An empty entry also ends the loop above; testing the size first keeps entry[0] from being
  // touched then.
  if (entry.size() != 1 || entry[0] != endEntry) unfit(reader.line(), tr("\"ende\" expected"));
  readings.typed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!values[i]) {
      // The slot number taken apart again: with 2 measurements and 5 zones, slot 12 is set 2,
      // reported as diameter 2, measurement 1, zone 3.
      const int set = static_cast<int>(i) / readings.zoneCount;
      throw Unfit{substitute(tr("reading %s %s %s missing"),
                             {std::to_string(set / readings.measurementsPerZone + 1),
                              std::to_string(set % readings.measurementsPerZone + 1),
                              std::to_string(static_cast<int>(i) % readings.zoneCount + 1)})};
    }
    readings.typed.push_back(*values[i]);
  }
  return readings;
}

}  // namespace

// The extension is matched without regard to case: "A.DAT" and "A" both give "A.ein".
std::string singleReadingsPath(std::string_view dataPath) {
  std::string path(dataPath);
  if (path.size() >= dataExtension.size() &&
      Console::upperCase(path.substr(path.size() - dataExtension.size())) == Console::upperCase(dataExtension)) {
    path.resize(path.size() - dataExtension.size());
  }
  path += singleReadingsExtension;
  return path;
}

std::string singleReadingsText(const TestRecord& test) {
  const SingleReadings& readings = test.singleReadings;
  const UnitName* unit = unitOfChoice(readings.unitChoice);
  std::vector<std::string> lines{
      "# Lumaret " + std::string(versionText) + ": Einzelmesswerte zur .dat-Datei gleichen Namens",
      std::string(formatName) + " " + std::to_string(formatVersion),
      "einheit " + std::string(unit ? unit->name : "mm"),
      "faktor " + exactText(readings.unitFactor),
      std::string("lichtquelle ") + (readings.doubled ? lightSourceMoving : lightSourceFixed),
      "durchmesser " + std::to_string(readings.diameterCount),
      "messungen " + std::to_string(readings.measurementsPerZone),
      "zonen " + std::to_string(readings.zoneCount),
      "c1 " + exactText(test.c1.value),
      "# messwert DURCHMESSER MESSUNG ZONE WERT (wie eingegeben)",
  };
  // Written set by set in slot order, each value in its shortest exact form, so that the means
  // computed after loading come out the same.
  for (int diameter = 1; diameter <= readings.diameterCount; ++diameter) {
    for (int measurement = 1; measurement <= readings.measurementsPerZone; ++measurement) {
      const int set = (diameter - 1) * readings.measurementsPerZone + (measurement - 1);
      for (int zone = 1; zone <= readings.zoneCount; ++zone) {
        lines.push_back("messwert " + std::to_string(diameter) + " " + std::to_string(measurement) + " " +
                        std::to_string(zone) + " " + exactText(readings.typedReading(set, zone)));
      }
    }
  }
  lines.emplace_back(endEntry);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void saveSingleReadings(Console& console, std::string_view dataPath, const TestRecord& test) {
  if (writeSingleReadings(console, dataPath, test)) console.close(singleReadingsChannel);
}

// False means nothing was opened. True leaves the channel open, and closing it is up to the
// caller, as saveSingleReadings does.
bool writeSingleReadings(Console& console, std::string_view dataPath, const TestRecord& test) {
  if (!meansAreStored(test)) return false;
  const std::string text = singleReadingsText(test);
  console.openWrite(singleReadingsPath(dataPath), singleReadingsChannel);
  std::size_t start = 0;
  while (start < text.size()) {
    // The end is found each time, since singleReadingsText closes its last line with CR LF too.
    const std::size_t end = text.find("\r\n", start);
    console.writeLine(singleReadingsChannel, std::string_view(text).substr(start, end - start));
    start = end + 2;
  }
  return true;
}

// The zone count and means of `test` must already be those of the .dat file, as the readings are
// checked against them.
SingleReadingsLoad loadSingleReadings(Console& console, std::string_view dataPath, TestRecord& test) {
  // Emptied first, so that every outcome but a full load leaves the test without readings rather
  // than with those of an earlier test.
  test.singleReadings = SingleReadings{};
  SingleReadingsLoad load;
  // Most tests have none: found missing without a refused open.
  if (!console.fileExists(singleReadingsPath(dataPath))) return load;
  try {
    console.openRead(singleReadingsPath(dataPath), singleReadingsChannel);
  } catch (const ConsoleError& error) {
    // A file that is not found at the open counts as having none, just like the check above; any
    // other error is reported as ignored.
    if (error.number() == static_cast<int>(ErrorNumber::fileNotFound)) return load;
    load.state = SingleReadingsLoad::State::ignored;
    load.reason = errorMessageInLocale(error.number());
    return load;
  }
  try {
    SingleReadings readings = readEntries(console, test.zoneCount);
    console.close(singleReadingsChannel);
    for (int zone = 1; zone <= readings.zoneCount; ++zone) {
      // Only the computed mean is rounded here; the test's own is expected as read from the file.
      // The first zone that differs is noted in mixedPairZone for the caller.
      if (asStored(readings.zoneMean(zone)) != test.meanReading[zone]) {
        load.mixedPairZone = zone;
        throw Unfit{substitute(tr("mean of zone %s is not that of the .dat file"), {std::to_string(zone)})};
      }
    }
    test.singleReadings = std::move(readings);
    load.state = SingleReadingsLoad::State::loaded;
  } catch (const Unfit& failure) {
    load.state = SingleReadingsLoad::State::ignored;
    load.reason = failure.reason;
  } catch (const ConsoleError& error) {
    load.state = SingleReadingsLoad::State::ignored;
    // Running out of entries means "ende" never came, so a file cut short gets a reason of its own
    // instead of the general error text.
    load.reason = error.number() == static_cast<int>(ErrorNumber::inputPastEnd)
                      ? tr("the file breaks off before \"ende\"")
                      : errorMessageInLocale(error.number());
  }
  // A throw from readEntries skips the close above, so the channel is given up here on every path
  // that got past the open.
  console.discard(singleReadingsChannel);
  return load;
}

}  // namespace lumaret
