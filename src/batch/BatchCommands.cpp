#include "batch/BatchCommands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "batch/BatchTest.h"
#include "batch/DiagramImage.h"
#include "batch/Overview.h"
#include "batch/TestProtocol.h"
#include "documents/CouderMask.h"
#include "documents/MaskTemplate.h"
#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "console/FileServices.h"
#include "console/NumberFormat.h"
#include "reports/PrintedReport.h"
#include "reports/ReportLayout.h"
#include "shell/ArgumentReader.h"
#include "shell/Options.h"

namespace lumaret {

namespace {

constexpr int exitDone = 0;
constexpr int exitFileFailed = 1;
constexpr int exitUsage = 2;

// What one command was given: its files and the options it knows.
struct BatchArguments {
  std::vector<std::string> files;
  std::optional<double> c1;
  std::string clock;
  bool raw = false;
  std::optional<Diagram> diagram;
  std::string output;
  int scale = 1;
  OverviewFormat format = OverviewFormat::text;
  bool wide = false;
  // "maske": the mirror and its zones.
  std::optional<double> aperture;
  std::optional<double> focalLength;
  std::optional<int> zoneCount;
  std::vector<double> radii;
  std::optional<double> innerEdge;
  bool help = false;
};

// The options of each command; a command refuses those not listed.
struct CommandForm {
  std::string_view name;
  std::vector<std::string_view> options;
  const char* help;
};

const std::array<CommandForm, 6>& commands() {
  static const std::array<CommandForm, 6> list{{
      {"bericht", {"--c1", "--roh", "--breit", "--clock"},
       "Aufruf: lumaret bericht DATEI.dat... [--c1 X] [--roh | --breit]\n"
       "                        [--clock \"JJJJ-MM-TT hh:mm:ss\"]\n"
       "\n"
       "Liest jede Datei wie \"Daten einlesen\", wertet sie aus (c1 neu abgeglichen)\n"
       "und schreibt den gedruckten Testbericht auf die Standardausgabe, in UTF-8.\n"
       "\n"
       "  --c1 X   mit diesem c1 [mm] auswerten statt c1 abzugleichen\n"
       "  --roh    die Bytes des Druckers unverändert (Codepage 437, Zeilenende 13 10)\n"
       "  --breit  jede Zeile ganz, gleich wie viele Zonen (nicht nach 80 Zeichen umbrochen)\n"
       "  --clock Z  feste Zeit für den Kopf des Berichts (sonst die Uhr)\n"},
      {"bild", {"--diagramm", "-o", "--c1", "--scale", "--clock"},
       "Aufruf: lumaret bild DATEI.dat --diagramm ART -o AUS.png [--c1 X] [--scale N]\n"
       "                 [--clock \"JJJJ-MM-TT hh:mm:ss\"]\n"
       "\n"
       "Zeichnet ein Diagramm (oder die erste Seite des Testberichts) genau so, wie\n"
       "der Bildschirm es zeigt, und schreibt es als PNG-Bild.\n"
       "\n"
       "  --diagramm ART  schnittweite, laengs, quer, wellenfront, fehler oder bericht\n"
       "  -o AUS.png      die Bilddatei\n"
       "  --c1 X          mit diesem c1 [mm] auswerten statt c1 abzugleichen\n"
       "  --scale N       N-fach vergrößert, 1 bis 16 (Vorgabe 1: 640 x 480)\n"
       "  --clock Z       feste Zeit für den Kopf des Berichts\n"},
      {"uebersicht", {"--format"},
       "Aufruf: lumaret uebersicht DATEI.dat... [--format text|csv|json]\n"
       "\n"
       "Eine Zeile je Datei, die älteste (nach Änderungszeit) zuerst: Bemerkung,\n"
       "Öffnung, Brennweite, Zonenzahl, abgeglichenes c1, die Figur F (Spitze-Tal-\n"
       "Fehler 1/F Wellenlängen), der RMS-Wellenfrontfehler gegen die Referenzparabel\n"
       "des Berichts und gegen die Parabel kleinster Quadrate (nm und Wellenlängen\n"
       "von 560 nm) und das Strehl-Verhältnis.\n"
       "\n"
       "  --format text  Tabelle (Vorgabe)\n"
       "  --format csv   CSV mit Kopfzeile, Zahlen ungerundet\n"
       "  --format json  JSON-Feld von Objekten mit festen Schlüsseln\n"},
      {"profil", {"--c1"},
       "Aufruf: lumaret profil DATEI.dat [--c1 X]\n"
       "\n"
       "CSV der Zonengrenzen: Radius [mm], Wellenfront, Referenzparabel und\n"
       "Wellenfrontfehler [nm], für andere Programme.\n"
       "\n"
       "  --c1 X   mit diesem c1 [mm] auswerten statt c1 abzugleichen\n"},
      {"protokoll", {"-o", "--c1", "--clock"},
       "Aufruf: lumaret protokoll DATEI.dat... -o AUS.pdf [--c1 X]\n"
       "                          [--clock \"JJJJ-MM-TT hh:mm:ss\"]\n"
       "\n"
       "Schreibt das Testprotokoll als PDF (A4): Kopf des Tests, Ergebnis (c1, Spitze-Tal-\n"
       "Fehler 1/F, RMS, Strehl), die Zonentabelle des gedruckten Testberichts mit jeder\n"
       "Größe in einer Zeile und die fünf Diagramme, wie der Bildschirm sie zeigt.\n"
       "Mehrere Dateien ergeben ein PDF mit einem Abschnitt je Test.\n"
       "\n"
       "  -o AUS.pdf   die PDF-Datei; enthält der Name {name}, eine Datei je Test, mit\n"
       "               dem Namen der .dat-Datei an dieser Stelle (-o {name}-protokoll.pdf)\n"
       "  --c1 X       mit diesem c1 [mm] auswerten statt c1 abzugleichen\n"
       "  --clock Z    feste Zeit für das Erstellungsdatum\n"},
      {"maske", {"--oeffnung", "--brennweite", "--zonen", "--radien", "--innen", "-o", "--clock"},
       "Aufruf: lumaret maske --oeffnung D --brennweite f (--zonen N [--innen R0] |\n"
       "                      --radien R0,R1,...,RN) [-o MASKE.pdf]\n"
       "\n"
       "Plant die Couder-Maske: N Zonen gleicher Fläche (oder die angegebenen Grenzen),\n"
       "die Zahlen für \"Daten eingeben\" in der Reihenfolge der Fragen, je Zone der\n"
       "mittlere Radius und der Sollwert h²/R (feste Lichtquelle) und h²/2R (bewegte).\n"
       "Mit -o dazu die Schablone als PDF im Maßstab 1:1 mit 100-mm-Prüfmaß.\n"
       "\n"
       "  --oeffnung D    Öffnung des Spiegels [mm], 0 < D <= 1000\n"
       "  --brennweite f  Brennweite [mm], D < f <= 5000\n"
       "  --zonen N       Anzahl der Zonen, 1 bis 20\n"
       "  --innen R0      Innengrenze der 1. Zone [mm] (Vorgabe 0)\n"
       "  --radien LISTE  alle Zonengrenzen von innen nach außen [mm], durch Kommas\n"
       "                  getrennt: Innengrenze der 1. Zone, dann die Außengrenzen\n"
       "  -o MASKE.pdf    die Schablone\n"
       "  --clock Z       feste Zeit für das Erstellungsdatum\n"},
  }};
  return list;
}

const CommandForm* findCommand(std::string_view name) {
  for (const CommandForm& form : commands()) {
    if (form.name == name) return &form;
  }
  return nullptr;
}

double parseC1(const std::string& text) {
  double value = 0;
  if (text.find_first_not_of(' ') == std::string::npos || parseDecimal(text, value) != NumberParse::ok ||
      !std::isfinite(value)) {
    throw UsageError("--c1 braucht eine Zahl, nicht \"" + text + "\"");
  }
  return value;
}

double parseLength(const std::string& option, const std::string& text) {
  double value = 0;
  if (text.find_first_not_of(' ') == std::string::npos || parseDecimal(text, value) != NumberParse::ok ||
      !std::isfinite(value)) {
    throw UsageError(option + " braucht eine Zahl [mm], nicht \"" + text + "\"");
  }
  return value;
}

int parseZoneCount(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 2 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const int count = digits ? std::stoi(text) : 0;
  if (count < 1 || count > maskMaxZones) {
    throw UsageError("--zonen braucht eine ganze Zahl von 1 bis " + std::to_string(maskMaxZones) +
                     ", nicht \"" + text + "\"");
  }
  return count;
}

// "R0,R1,...": the zone edges, at least two.
std::vector<double> parseRadii(const std::string& text) {
  std::vector<double> radii;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    radii.push_back(parseLength("--radien", text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (radii.size() < 2) throw UsageError("--radien braucht die Innengrenze und mindestens eine Außengrenze");
  return radii;
}

OverviewFormat parseFormat(const std::string& text) {
  if (text == "text") return OverviewFormat::text;
  if (text == "csv") return OverviewFormat::csv;
  if (text == "json") return OverviewFormat::json;
  throw UsageError("--format ist text, csv oder json, nicht \"" + text + "\"");
}

BatchArguments parseArguments(const CommandForm& form, const std::vector<std::string>& arguments) {
  BatchArguments parsed;
  const auto knows = [&](std::string_view option) {
    return std::find(form.options.begin(), form.options.end(), option) != form.options.end();
  };
  ArgumentReader reader(arguments, 1, germanArguments);
  std::string option;
  while (reader.next(option)) {
    const auto value = [&] { return reader.value(option); };
    if (option == "--help" || option == "-h") {
      parsed.help = true;
    } else if (option == "--") {
      for (std::string& file : reader.rest()) parsed.files.push_back(std::move(file));
    } else if (!option.starts_with("-") || option == "-") {
      parsed.files.push_back(option);
    } else if (!knows(option)) {
      throw UsageError("unbekannte Option " + option);
    } else if (option == "--c1") {
      parsed.c1 = parseC1(value());
    } else if (option == "--roh") {
      reader.noValue(option);
      parsed.raw = true;
    } else if (option == "--clock") {
      parsed.clock = clockArgument(value(), germanArguments);
    } else if (option == "--diagramm") {
      const std::string name = value();
      parsed.diagram = diagramByName(name);
      if (!parsed.diagram) {
        throw UsageError("--diagramm ist schnittweite, laengs, quer, wellenfront, fehler oder "
                         "bericht, nicht \"" + name + "\"");
      }
    } else if (option == "-o") {
      parsed.output = value();
      if (parsed.output.empty()) throw UsageError("-o braucht einen Dateinamen");
    } else if (option == "--scale") {
      parsed.scale = scaleArgument(value(), germanArguments);
    } else if (option == "--format") {
      parsed.format = parseFormat(value());
    } else if (option == "--breit") {
      reader.noValue(option);
      parsed.wide = true;
    } else if (option == "--oeffnung") {
      parsed.aperture = parseLength(option, value());
    } else if (option == "--brennweite") {
      parsed.focalLength = parseLength(option, value());
    } else if (option == "--innen") {
      parsed.innerEdge = parseLength(option, value());
    } else if (option == "--zonen") {
      parsed.zoneCount = parseZoneCount(value());
    } else if (option == "--radien") {
      parsed.radii = parseRadii(value());
    }
  }
  if (parsed.help) return parsed;
  if (form.name == "maske") {
    if (!parsed.files.empty()) throw UsageError("maske liest keine Datei");
    if (!parsed.aperture) throw UsageError("--oeffnung fehlt");
    if (!parsed.focalLength) throw UsageError("--brennweite fehlt");
    if (parsed.zoneCount.has_value() == !parsed.radii.empty()) {
      throw UsageError("entweder --zonen oder --radien angeben");
    }
    if (parsed.innerEdge && !parsed.zoneCount) throw UsageError("--innen gilt nur mit --zonen");
    return parsed;
  }
  if (parsed.files.empty()) throw UsageError("keine Datei angegeben");
  const bool single = form.name == "bild" || form.name == "profil";
  if (single && parsed.files.size() > 1) throw UsageError("genau eine Datei erwartet");
  if (form.name == "bild") {
    if (!parsed.diagram) throw UsageError("--diagramm fehlt");
    if (parsed.output.empty()) throw UsageError("-o AUS.png fehlt");
  }
  if (form.name == "protokoll" && parsed.output.empty()) throw UsageError("-o AUS.pdf fehlt");
  if (parsed.raw && parsed.wide) throw UsageError("--roh und --breit schließen sich aus");
  return parsed;
}

// Runs `work` on each file; a file that fails is named on `err` with its
// problem and the others go on. Returns the exit status.
template <typename Work>
int eachFile(const std::vector<std::string>& files, std::ostream& err, Work work) {
  int status = exitDone;
  for (const std::string& file : files) {
    try {
      work(file);
    } catch (const BatchFileError& failure) {
      err << "lumaret: " << file << ": " << failure.what() << '\n';
      status = exitFileFailed;
    } catch (const std::domain_error& failure) {
      err << "lumaret: " << file << ": " << failure.what() << '\n';
      status = exitFileFailed;
    }
  }
  return status;
}

int runReport(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1, arguments.clock);
    if (arguments.wide) {
      Console& console = test.session().console;
      out << printerTextToUtf8(wideReportText(test.record(), console.dateText(), console.timeText()));
      out.flush();
      return;
    }
    try {
      printTestReport(test.session());
    } catch (const ConsoleError& error) {
      throw BatchFileError("Bericht: " + consoleErrorText(error));
    }
    out << (arguments.raw ? test.printerBytes() : printerTextToUtf8(test.printerBytes()));
    out.flush();
  });
}

int runImage(const BatchArguments& arguments, std::ostream&, std::ostream& err) {
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1, arguments.clock);
    const PngImage image = drawDiagram(test, *arguments.diagram, arguments.scale);
    try {
      writePng(arguments.output, image);
    } catch (const std::runtime_error&) {
      throw BatchFileError("Bild " + arguments.output + " nicht geschrieben");
    }
  });
}

// The files oldest first by modification time; files of the same time keep
// their order. A file whose time cannot be read is named on `err` and left out.
std::vector<std::string> oldestFirst(const std::vector<std::string>& files, std::ostream& err,
                                     int& status) {
  struct Dated {
    std::string file;
    std::filesystem::file_time_type time;
  };
  std::vector<Dated> dated;
  for (const std::string& file : files) {
    std::error_code error;
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) {
      err << "lumaret: " << file << ": " << utf8FromCp437(errorMessage(static_cast<int>(ErrorNumber::fileNotFound))) << '\n';
      status = exitFileFailed;
      continue;
    }
    dated.push_back({file, time});
  }
  std::stable_sort(dated.begin(), dated.end(),
                   [](const Dated& a, const Dated& b) { return a.time < b.time; });
  std::vector<std::string> sorted;
  for (Dated& entry : dated) sorted.push_back(std::move(entry.file));
  return sorted;
}

int runOverview(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  int status = exitDone;
  const std::vector<std::string> files = oldestFirst(arguments.files, err, status);
  std::vector<OverviewRow> rows;
  rows.reserve(files.size());
  // The files are only read and evaluated: one console serves them all.
  BatchConsole console;
  const int fileStatus = eachFile(files, err, [&](const std::string& file) {
    BatchTest test(console, file, std::nullopt);
    rows.push_back(overviewRow(file, test.record()));
  });
  // Without a single test read there is no table: nothing but the errors.
  if (!rows.empty() || arguments.format == OverviewFormat::json) out << formatOverview(rows, arguments.format);
  return std::max(status, fileStatus);
}

// The place holder of -o that makes one file per test.
constexpr std::string_view namePlaceholder = "{name}";

std::string outputFor(const std::string& pattern, const std::string& file) {
  std::string output = pattern;
  const std::string name = std::filesystem::path(file).stem().string();
  for (std::size_t at; (at = output.find(namePlaceholder)) != std::string::npos;) {
    output.replace(at, namePlaceholder.size(), name);
  }
  return output;
}

int runProtocol(const BatchArguments& arguments, std::ostream&, std::ostream& err) {
  const bool perTest = arguments.output.find(namePlaceholder) != std::string::npos;
  if (!perTest) {
    try {
      TestProtocol protocol(arguments.output, arguments.clock);
      const int status = eachFile(arguments.files, err, [&](const std::string& file) {
        BatchTest test(file, arguments.c1, arguments.clock);
        protocol.add(file, test);
      });
      // Without one readable test there is no document; the temporary file goes.
      if (protocol.sections() == 0) return exitFileFailed;
      protocol.finish();
      return status;
    } catch (const PdfError& error) {
      err << "lumaret protokoll: " << error.what() << '\n';
      return exitFileFailed;
    }
  }
  // One file per test must not write two tests into one file.
  std::vector<std::string> outputs;
  for (const std::string& file : arguments.files) outputs.push_back(outputFor(arguments.output, file));
  std::sort(outputs.begin(), outputs.end());
  if (std::adjacent_find(outputs.begin(), outputs.end()) != outputs.end()) {
    err << "lumaret protokoll: zwei Dateien gleichen Namens ergäben dieselbe Ausgabe (siehe lumaret "
           "protokoll --help)\n";
    return exitUsage;
  }
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1, arguments.clock);
    try {
      TestProtocol protocol(outputFor(arguments.output, file), arguments.clock);
      protocol.add(file, test);
      protocol.finish();
    } catch (const PdfError& error) {
      throw BatchFileError(std::string("Protokoll: ") + error.what());
    }
  });
}

int runMask(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  try {
    const MaskEdgeSource source = arguments.zoneCount ? MaskEdgeSource::equalArea : MaskEdgeSource::given;
    const std::vector<double> edges =
        arguments.zoneCount
            ? equalAreaEdges(*arguments.aperture, *arguments.zoneCount, arguments.innerEdge.value_or(0))
            : arguments.radii;
    const CouderMask mask = couderMask(*arguments.aperture, *arguments.focalLength, edges);
    out << maskSummary(mask, source);
    if (!arguments.output.empty()) {
      const std::string& clock = arguments.clock;
      writeMaskTemplate(mask, source, arguments.output,
                        {"Couder-Maske", "Schablone im Maßstab 1:1",
                         clock.empty() ? "" : clock.substr(0, 10) + "T" + clock.substr(11)});
    }
  } catch (const MaskError& error) {
    err << "lumaret maske: " << error.what() << '\n';
    return exitUsage;
  } catch (const PdfError& error) {
    err << "lumaret maske: " << error.what() << '\n';
    return exitFileFailed;
  }
  return exitDone;
}

int runProfile(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1);
    out << profileCsv(test.record());
  });
}

}  // namespace

bool isBatchCommand(std::string_view argument) { return findCommand(argument) != nullptr; }

int runBatchCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
  const CommandForm* form = arguments.empty() ? nullptr : findCommand(arguments.front());
  if (!form) {
    err << "lumaret: kein Befehl ohne Bildschirm\n";
    return exitUsage;
  }
  BatchArguments parsed;
  try {
    parsed = parseArguments(*form, arguments);
  } catch (const UsageError& usage) {
    err << "lumaret " << form->name << ": " << usage.what() << " (siehe lumaret " << form->name
        << " --help)\n";
    return exitUsage;
  }
  // Names are found as the load finds them: any case, ".dat" optional.
  for (std::string& file : parsed.files) file = resolveTestFile(file);
  int status = exitDone;
  if (parsed.help) {
    out << form->help;
  } else if (form->name == "bericht") {
    status = runReport(parsed, out, err);
  } else if (form->name == "bild") {
    status = runImage(parsed, out, err);
  } else if (form->name == "uebersicht") {
    status = runOverview(parsed, out, err);
  } else if (form->name == "protokoll") {
    status = runProtocol(parsed, out, err);
  } else if (form->name == "maske") {
    status = runMask(parsed, out, err);
  } else {
    status = runProfile(parsed, out, err);
  }
  // Output that did not arrive (a full disk, a closed pipe) is a failure.
  out.flush();
  if (!out) {
    err << "lumaret " << form->name << ": Standardausgabe nicht schreibbar\n";
    return exitFileFailed;
  }
  return status;
}

}  // namespace lumaret
