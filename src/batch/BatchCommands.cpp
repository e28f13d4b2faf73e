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
#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "console/FileServices.h"
#include "console/NumberFormat.h"
#include "reports/PrintedReport.h"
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
  bool help = false;
};

// The options of each command; a command refuses those not listed.
struct CommandForm {
  std::string_view name;
  std::vector<std::string_view> options;
  const char* help;
};

const std::array<CommandForm, 4>& commands() {
  static const std::array<CommandForm, 4> list{{
      {"bericht", {"--c1", "--roh", "--clock"},
       "Aufruf: lumaret bericht DATEI.dat... [--c1 X] [--roh] [--clock \"JJJJ-MM-TT hh:mm:ss\"]\n"
       "\n"
       "Liest jede Datei wie \"Daten einlesen\", wertet sie aus (c1 neu abgeglichen)\n"
       "und schreibt den gedruckten Testbericht auf die Standardausgabe, in UTF-8.\n"
       "\n"
       "  --c1 X   mit diesem c1 [mm] auswerten statt c1 abzugleichen\n"
       "  --roh    die Bytes des Druckers unverändert (Codepage 437, Zeilenende 13 10)\n"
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
    }
  }
  if (parsed.help) return parsed;
  if (parsed.files.empty()) throw UsageError("keine Datei angegeben");
  const bool single = form.name == "bild" || form.name == "profil";
  if (single && parsed.files.size() > 1) throw UsageError("genau eine Datei erwartet");
  if (form.name == "bild") {
    if (!parsed.diagram) throw UsageError("--diagramm fehlt");
    if (parsed.output.empty()) throw UsageError("-o AUS.png fehlt");
  }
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
  const int fileStatus = eachFile(files, err, [&](const std::string& file) {
    BatchTest test(file, std::nullopt);
    rows.push_back(overviewRow(file, test.record()));
  });
  // Without a single test read there is no table: nothing but the errors.
  if (!rows.empty() || arguments.format == OverviewFormat::json) out << formatOverview(rows, arguments.format);
  return std::max(status, fileStatus);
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
