// The papers a mirror maker keeps: the PDF test record, the wide report and the
// Couder mask, each read back as a reader gets it (pdftotext, pdfinfo,
// pdfimages) and held against the printed report and the diagrams of "bild".

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "batch/BatchTest.h"
#include "batch/SpreadReport.h"
#include "console/NumberFormat.h"
#include "console/PngImage.h"
#include "documents/PageLayout.h"
#include "evaluation/ReadingSpread.h"
#include "support/batch_support.h"
#include "support/pdf_support.h"

namespace lumaret::testing {
namespace {

const std::string clock = "2026-12-24 18:30:00";
constexpr const char* portraitA4 = "595.276 x 841.89 pts (A4)";
constexpr const char* landscapeA4 = "841.89 x 595.276 pts (A4)";
// 100 mm in PDF points, as the content stream writes it (3 decimals).
constexpr double scaleBarPoints = 100 / 25.4 * 72;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The lines of a text, each without its "\n".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> result;
  for (std::string word; in >> word;) result.push_back(word);
  return result;
}

// A directory holding the sample tests (5, 7 and 13 zones) and the fixtures of
// 20 zones and of one.
struct Tests {
  TemporaryDirectory directory{"lumaret-papers"};
  Tests() {
    for (const char* name : {"S150F8", "S200F6", "S300F5"}) {
      writeFile(directory / (std::string(name) + ".dat"), sampleBytes(name));
    }
    writeFile(directory / "Z20.dat",
              readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/tests/data/report_20zones.dat"));
    // S150F8 with its single readings, the others without.
    writeFile(directory / "S150F8.ein", readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/daten/S150F8.ein"));
    writeFile(directory / "Z1.dat",
              readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/tests/data/report_1zone.dat"));
  }
  std::string file(const std::string& name) const { return (directory / (name + ".dat")).string(); }
  BatchRun run(const std::vector<std::string>& arguments) const { return runBatch(arguments, directory.path()); }
};

// `line` (UTF-8) from its character `columns` + 1 on.
std::string afterColumns(const std::string& line, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < line.size() && seen < columns; ++seen) {
    do ++at;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80);
  }
  return line.substr(at);
}

// The rows of the zone table of a wide report: the 14 lines after the first
// separator, each split into its values (after the 28 characters of its label,
// or the 20 of the wavefront rows, which hold edge 0 in the label's last 8).
std::vector<std::vector<std::string>> wideTableValues(const std::string& wide) {
  const std::vector<std::string> all = lines(wide);
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 8; i < 22; ++i) rows.push_back(words(afterColumns(all[i], i >= 18 ? 20 : 28)));
  return rows;
}

const std::vector<std::string> pdfRowLabels = {
    "Zone", "Hx [mm]", "Hm [mm]", "Durchsch. Messung [mm]", "Messung − c1 [mm]", "s = H²/R [mm]",
    "Längsaberration [mm]", "Queraberration [µm]", "Queraberration / Ro", "Winkel u [·10⁷]",
    "Ref.-Parabel [nm]", "Wellenfront [nm]", "Wellenfrontfehler [nm]", "Wellenfrontfehler [λ]",
};

// The values of the PDF's zone table row `label`, from the page text.
std::vector<std::string> pdfTableRow(const std::string& layoutText, const std::string& label) {
  for (const std::string& line : lines(layoutText)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
    const std::string rest = line.substr(start + label.size());
    if (!rest.empty() && rest.front() != ' ') continue;
    return words(rest);
  }
  return {};
}

TEST(Protocol, HeaderFiguresAndEveryZoneAsThePrintedReportGivesThem) {
  Tests tests;
  for (const char* name : {"S150F8", "S300F5", "Z20", "Z1"}) {
    SCOPED_TRACE(name);
    const auto pdf = tests.directory / (std::string(name) + ".pdf");
    const BatchRun run = tests.run({"protokoll", tests.file(name), "-o", pdf.string(), "--clock", clock});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");

    const std::vector<std::string> sizes = pdfPageSizes(pdf);
    ASSERT_FALSE(sizes.empty());
    for (const std::string& size : sizes) EXPECT_TRUE(size == portraitA4 || size == landscapeA4) << size;
    const std::string text = pdfText(pdf);
    const std::string layout = pdfText(pdf, true);
    const BatchRun wide = tests.run({"bericht", "--breit", tests.file(name), "--clock", clock});
    ASSERT_EQ(wide.exitStatus, 0) << wide.standardError;

    // The header of the report: remark, file, light source.
    const std::vector<std::string> report = lines(wide.standardOutput);
    const std::string remark = report[2].substr(std::string("Bemerkung   : ").size());
    EXPECT_NE(text.find(remark), std::string::npos) << remark;
    EXPECT_NE(text.find(std::string(name) + ".dat"), std::string::npos);
    EXPECT_NE(text.find("Lichtquelle"), std::string::npos);
    EXPECT_NE(text.find(report[3].substr(report[3].rfind(':') + 1)), std::string::npos);
    // c1 and the figure as the report prints them.
    const std::string c1 = words(afterColumns(report[5], 29))[1];
    EXPECT_NE(text.find(c1 + " mm"), std::string::npos) << c1;
    if (report[23].find("nicht messbar") != std::string::npos) {
      EXPECT_NE(text.find("nicht messbar"), std::string::npos);
    } else {
      const std::string figure = words(report[23].substr(report[23].find("1 /") + 3))[0];
      EXPECT_NE(text.find("1/" + figure + " λ"), std::string::npos) << figure;
    }
    EXPECT_NE(text.find("RMS"), std::string::npos);
    EXPECT_NE(text.find("Strehl"), std::string::npos);
    // Every zone of every quantity on one row, with the report's numbers.
    const auto values = wideTableValues(wide.standardOutput);
    for (std::size_t row = 0; row < pdfRowLabels.size(); ++row) {
      SCOPED_TRACE(pdfRowLabels[row]);
      EXPECT_EQ(pdfTableRow(layout, pdfRowLabels[row]), values[row]);
    }
    EXPECT_NE(text.find("Lumaret 7.42"), std::string::npos);
  }
}

std::string trimmedField(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Every word of every page stays inside the page's margins (the footer in the
// lower margin, at its place), and every page has its footer with its number.
void expectTextInsideFrame(const std::filesystem::path& pdf, const PageFrame& frame, const std::string& footer) {
  const std::vector<PdfWordPage> pages = pdfWordPages(pdf);
  ASSERT_FALSE(pages.empty());
  const double margin = frame.margin * pointsPerMillimetre;
  constexpr double slack = 0.5;  // points: rounding of the boxes
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const PdfWordPage& page = pages[p];
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const double footerBottom = (page.height / pointsPerMillimetre - frame.footerRise + 2) * pointsPerMillimetre;
    for (const PdfWord& word : page.words) {
      EXPECT_GE(word.left, margin - slack) << word.text;
      EXPECT_LE(word.right, page.width - margin + slack) << word.text;
      EXPECT_GE(word.top, margin - slack) << word.text;
      EXPECT_LE(word.bottom, footerBottom) << word.text;
    }
    std::string text;
    for (const PdfWord& word : page.words) text += word.text + " ";
    const std::string number =
        footer + "Seite " + std::to_string(p + 1) + " von " + std::to_string(pages.size());
    EXPECT_NE(text.find(number), std::string::npos) << number;
  }
}

TEST(Protocol, TextStaysInsideTheMarginsAndEveryPageHasItsFooter) {
  Tests tests;
  // 5 zones with single readings, 13, 20 (a landscape table page) and one zone.
  for (const char* name : {"S150F8", "S300F5", "Z20", "Z1"}) {
    SCOPED_TRACE(name);
    const auto pdf = tests.directory / (std::string(name) + ".pdf");
    const BatchRun run = tests.run({"protokoll", tests.file(name), "-o", pdf.string(), "--clock", clock});
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    expectTextInsideFrame(pdf, protocolFrame, "");
  }
}

TEST(Protocol, DiagramsAreThePixelsOfBild) {
  Tests tests;
  const auto pdf = tests.directory / "two.pdf";
  const BatchRun run =
      tests.run({"protokoll", tests.file("S150F8"), tests.file("S200F6"), "-o", pdf.string(), "--clock", clock});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  TemporaryDirectory extracted;
  // The screen images of the diagrams (640 × 480) and the simulated shadows
  // (square): one view per zone and a Ronchigram, 5 + 1 and 7 + 1.
  std::vector<std::filesystem::path> images;
  std::size_t shadows = 0;
  for (const auto& image : pdfImages(pdf, extracted.path())) {
    const PngImage picture = readPng(image);
    if (picture.width == 640 && picture.height == 480) {
      images.push_back(image);
    } else if (picture.width == picture.height) {
      ++shadows;
    }
  }
  ASSERT_EQ(images.size(), 10u);
  EXPECT_EQ(shadows, 14u);
  const char* kinds[] = {"schnittweite", "laengs", "quer", "wellenfront", "fehler"};
  std::size_t index = 0;
  for (const char* name : {"S150F8", "S200F6"}) {
    for (const char* kind : kinds) {
      SCOPED_TRACE(std::string(name) + " " + kind);
      const auto png = tests.directory / (std::string(name) + "-" + kind + ".png");
      const BatchRun bild = tests.run({"bild", tests.file(name), "--diagramm", kind, "-o", png.string()});
      ASSERT_EQ(bild.exitStatus, 0) << bild.standardError;
      const PngImage expected = readPng(png);
      const PngImage embedded = readPng(images[index++]);
      EXPECT_EQ(embedded.width, 640);
      EXPECT_EQ(embedded.height, 480);
      EXPECT_TRUE(embedded.rgb == expected.rgb);
    }
  }
  // Drawn without smoothing, in the appendix.
  const std::string list = toolOutput({"pdfimages", "-list", pdf.string()});
  EXPECT_EQ(list.find("  yes "), std::string::npos) << list;
  EXPECT_NE(pdfText(pdf).find("Anhang: die Diagramme S150F8 wie auf dem Bildschirm"), std::string::npos);
}

TEST(Protocol, DiagramsForPaperHaveTheirLegendsAndCaptionsFromTheValues) {
  Tests tests;
  // 20 zones scroll the screen, which once lost the legend rows.
  for (const char* name : {"S150F8", "S300F5", "Z20"}) {
    SCOPED_TRACE(name);
    const auto pdf = tests.directory / (std::string(name) + ".pdf");
    ASSERT_EQ(tests.run({"protokoll", tests.file(name), "-o", pdf.string(), "--clock", clock}).exitStatus, 0);
    BatchTest test(tests.file(name), std::nullopt);
    const TestRecord& record = test.record();
    const Evaluation& evaluation = test.evaluation();
    const std::string c1 = trimmedField(formatUsing("##.##", evaluation.c1));
    const std::string text = std::regex_replace(pdfText(pdf), std::regex("\\s+"), " ");
    EXPECT_EQ(occurrences(text, "C = c1 = " + c1 + " mm"), 5u) << text;
    EXPECT_EQ(occurrences(text, "Beugungsgrenze Ro = " + trimmedField(formatUsing("###.##", evaluation.airyRadius)) +
                                    " µm"),
              4u) << "the header and three diagrams";
    for (const char* legend :
         {"Schnittweitendifferenz: Messung − c1 (Istwert)", "Sollwert s = H²/R ± Beugungstoleranz",
          "± Beugungstoleranz", "Längsaberration", "± 1 Ro (Beugungsgrenze)", "Queraberration / Ro",
          "Referenzparabel", "Wellenfront (an den Zonengrenzen)", "Referenzparabel (gestreckt)",
          "Wellenfrontfehler (an den Zonengrenzen)", "Zonenradius r [mm]", "Wellenfront − Referenz [nm]"}) {
      EXPECT_NE(text.find(legend), std::string::npos) << legend;
    }
    const std::string figure = evaluation.wavefrontErrorMeasurable
                                   ? "Wellenfrontfehler max.: 1/" +
                                         trimmedField(formatUsing("###.##", std::fabs(evaluation.wavefrontFigure))) + " λ"
                                   : "Wellenfrontfehler max.: nicht messbar";
    EXPECT_NE(text.find(figure), std::string::npos) << figure;
    // Vector curves: the diagram page strokes paths and has no picture.
    const std::vector<std::string> contents = pdfPageContents(pdf);
    const std::size_t diagramPage = record.zoneCount > 12 ? 2 : 1;
    ASSERT_GT(contents.size(), diagramPage);
    EXPECT_EQ(contents[diagramPage].find(" Do"), std::string::npos);
    EXPECT_GT(occurrences(contents[diagramPage], " l "), 5u * static_cast<std::size_t>(record.zoneCount));
  }
}

TEST(Protocol, OneFilePerTestWithTheNamePatternAndBadFilesNamed) {
  // The messages checked are the German ones.
  const MessagesLocale german("de_DE.UTF-8");
  Tests tests;
  writeFile(tests.directory / "broken.dat", "\"kaputt\",150\r\n");
  const BatchRun run = tests.run({"protokoll", tests.file("S150F8"), "broken.dat", tests.file("S300F5"), "-o",
                                  "{name}-protokoll.pdf", "--clock", clock});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.standardError.find("broken.dat"), std::string::npos) << run.standardError;
  EXPECT_TRUE(std::filesystem::exists(tests.directory / "S150F8-protokoll.pdf"));
  EXPECT_TRUE(std::filesystem::exists(tests.directory / "S300F5-protokoll.pdf"));
  EXPECT_FALSE(std::filesystem::exists(tests.directory / "broken-protokoll.pdf"));
  EXPECT_EQ(pdfText(tests.directory / "S300F5-protokoll.pdf").find("S150F8"), std::string::npos);

  // Nothing readable: no document at all, and no file left behind.
  const BatchRun none = tests.run({"protokoll", "broken.dat", "-o", "leer.pdf"});
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_FALSE(std::filesystem::exists(tests.directory / "leer.pdf"));
  for (const auto& entry : std::filesystem::directory_iterator(tests.directory.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".leer.pdf")) << entry.path();
  }

  struct Usage {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Usage usages[] = {
      {{"protokoll", tests.file("S150F8")}, "-o AUS.pdf fehlt"},
      {{"protokoll", tests.file("S150F8"), tests.file("S150F8"), "-o", "{name}.pdf"},
       "zwei Dateien gleichen Namens"},
      {{"bericht", "--breit", "--roh", tests.file("S150F8")}, "--roh und --breit"},
  };
  for (const Usage& usage : usages) {
    SCOPED_TRACE(usage.message);
    const BatchRun refused = tests.run(usage.arguments);
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.standardError.find(usage.message), std::string::npos) << refused.standardError;
  }
}

// Single readings of `test` (a moving light source, one diameter) that repeat
// its zone means `passes` times exactly: the mean is twice the reading typed.
std::string repeatedReadings(const BatchTest& test, int passes) {
  const TestRecord& record = test.record();
  std::ostringstream out;
  out.precision(17);
  out << "lumaret-einzelwerte 1\neinheit mm\nfaktor 1\nlichtquelle bewegt\ndurchmesser 1\nmessungen " << passes
      << "\nzonen " << record.zoneCount << "\nc1 " << test.evaluation().c1 << "\n";
  for (int pass = 1; pass <= passes; ++pass) {
    for (int zone = 1; zone <= record.zoneCount; ++zone) {
      out << "messwert 1 " << pass << " " << zone << " " << record.meanReading[zone] / 2 << "\n";
    }
  }
  out << "ende\n";
  return out.str();
}

TEST(Protocol, TheSpreadOfTheFiguresOnlyForATestWithSingleReadings) {
  Tests tests;
  // Three readings per zone: the spread as the spread of the readings gives it.
  const auto pdf = tests.directory / "spread.pdf";
  const BatchRun run = tests.run({"protokoll", tests.file("S150F8"), "-o", pdf.string(), "--clock", clock});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const std::string text = pdfText(pdf);
  BatchTest test(tests.file("S150F8"), std::nullopt);
  ASSERT_FALSE(test.record().singleReadings.empty());
  const ReadingSpread spread = readingSpread(test.record());
  ASSERT_TRUE(spread.hasScatter);
  EXPECT_NE(text.find("Streuung der Figuren"), std::string::npos);
  EXPECT_NE(text.find("1 Durchmesser × 3 Messungen je Zone; je 10000 Ziehungen, Startwert 1"), std::string::npos);
  const SpreadRange& pv = spread.monteCarlo.ranges.peakToValley;
  const std::string range = inverseFigureText(pv.median) + " (" + inverseFigureText(pv.low) + " – " +
                            inverseFigureText(pv.high) + ")";
  EXPECT_NE(text.find(range), std::string::npos) << range << "\n" << text;
  // Three passes: no bootstrap, and the reason; the median's bias explained.
  EXPECT_EQ(text.find("Bootstrap: Median"), std::string::npos);
  const std::string joined = std::regex_replace(text, std::regex("\\s+"), " ");
  for (const std::string& note : spreadNotes(spread)) {
    EXPECT_NE(joined.find("Hinweis: " + note), std::string::npos) << note;
  }

  // No single readings: nothing about a spread.
  const auto without = tests.directory / "without.pdf";
  ASSERT_EQ(tests.run({"protokoll", tests.file("S300F5"), "-o", without.string()}).exitStatus, 0);
  EXPECT_EQ(pdfText(without).find("Streuung"), std::string::npos);

  // One reading per zone: said so, and no spread invented.
  std::string dat = sampleBytes("S150F8");
  writeFile(tests.directory / "EINS.dat", dat);
  writeFile(tests.directory / "EINS.ein", repeatedReadings(test, 1));
  const auto single = tests.directory / "single.pdf";
  const BatchRun once = tests.run({"protokoll", tests.file("EINS"), "-o", single.string()});
  ASSERT_EQ(once.exitStatus, 0) << once.standardError;
  const std::string onceText = pdfText(single);
  EXPECT_NE(onceText.find("Keine Streuung: 1 Durchmesser × 1 Messungen je Zone"), std::string::npos) << onceText;
  EXPECT_EQ(onceText.find("Monte Carlo"), std::string::npos);

  // Two passes that agree to the digit: a range, not of zero width, from the
  // typing step, and a line that says so in the record, the text and the JSON.
  writeFile(tests.directory / "ZWEI.dat", dat);
  writeFile(tests.directory / "ZWEI.ein", repeatedReadings(test, 2));
  const auto alike = tests.directory / "alike.pdf";
  const BatchRun both = tests.run({"protokoll", tests.file("ZWEI"), "-o", alike.string()});
  ASSERT_EQ(both.exitStatus, 0) << both.standardError;
  const std::string noScatter = "Die Messwerte zeigen keine Streuung (nach Abzug des Versatzes jeder Messreihe)";
  EXPECT_NE(std::regex_replace(pdfText(alike), std::regex("\\s+"), " ").find("Hinweis: " + noScatter),
            std::string::npos);
  const BatchRun streuung = tests.run({"streuung", tests.file("ZWEI")});
  EXPECT_NE(streuung.standardOutput.find("Hinweis: " + noScatter), std::string::npos) << streuung.standardOutput;
  const BatchRun json = tests.run({"streuung", tests.file("ZWEI"), "--format", "json"});
  EXPECT_NE(json.standardOutput.find("\"hinweise\": [\"" + noScatter), std::string::npos) << json.standardOutput;
  EXPECT_NE(json.standardOutput.find("\"keine_streuung\": true"), std::string::npos);
}

// The printed report's text with the line breaks of the 80-column rule taken
// out: a line of exactly 80 characters goes on in the next.
std::string joinedAt80(const std::string& printed) {
  std::string joined;
  for (const std::string& line : lines(printed)) {
    joined += line;
    // Columns count characters: µ is one, though two bytes here.
    std::size_t columns = 0;
    for (const unsigned char byte : line) columns += (byte & 0xC0) != 0x80;
    if (columns != 80) joined += '\n';
  }
  return joined;
}

TEST(WideReport, OneLinePerQuantityWithThePrintedNumbers) {
  Tests tests;
  // 5 zones fit the printed lines; 13 and 20 zones are wrapped on paper.
  for (const char* name : {"S150F8", "S300F5", "Z20"}) {
    SCOPED_TRACE(name);
    const BatchRun printed = tests.run({"bericht", tests.file(name), "--clock", clock});
    const BatchRun wide = tests.run({"bericht", "--breit", tests.file(name), "--clock", clock});
    ASSERT_EQ(printed.exitStatus, 0) << printed.standardError;
    ASSERT_EQ(wide.exitStatus, 0) << wide.standardError;
    const std::vector<std::string> wideLines = lines(wide.standardOutput);
    EXPECT_EQ(wideLines.size(), 25u);
    EXPECT_EQ(wide.standardOutput, joinedAt80(printed.standardOutput));
    EXPECT_EQ(wideLines[8].rfind("Zone                       #", 0), 0u);
    EXPECT_EQ(wideLines[21].rfind("We.error [Lambda]   ", 0), 0u);
    EXPECT_EQ(wideLines[22], std::string(76, '*'));
  }
  const BatchRun twenty = tests.run({"bericht", "--breit", tests.file("Z20")});
  const auto values = wideTableValues(twenty.standardOutput);
  EXPECT_EQ(values[0].size(), 20u);
  EXPECT_EQ(values[0].back(), "20");
  EXPECT_EQ(values[13].size(), 21u);
}

// Runs "maske" in the test directory.
BatchRun mask(const Tests& tests, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "maske");
  return tests.run(arguments);
}

TEST(Mask, PrintsTheAnswersOfTheDataEntryAndTheIdealReadings) {
  Tests tests;
  const BatchRun run = mask(tests, {"--oeffnung", "150", "--brennweite", "1200", "--zonen", "5"});
  ASSERT_EQ(run.exitStatus, 0) << run.standardError;
  const std::string& text = run.standardOutput;
  for (const char* line : {"  Öffnung? 150\n", "  Brennweite? 1200\n", "  Anzahl der Zonen? 5\n",
                           "  Innengrenze der 1.Zone? 0\n", "  Außengrenze der 1 -ten Zone? 33.54\n",
                           "  Außengrenze der 2 -ten Zone? 47.43\n", "  Außengrenze der 5 -ten Zone? 75\n",
                           "    1      0.00     33.54    16.770      0.117         0.059\n",
                           "    5     67.08     75.00    71.040      2.103         1.051\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }

  // The rounded edge as it is typed, not the double next to it.
  const BatchRun five = mask(tests, {"--oeffnung", "200", "--brennweite", "1200", "--zonen", "5"});
  EXPECT_NE(five.standardOutput.find("  Außengrenze der 3 -ten Zone? 77.46\n"), std::string::npos) << five.standardOutput;
  const BatchRun seven = mask(tests, {"--oeffnung", "200", "--brennweite", "1200", "--zonen", "7"});
  EXPECT_NE(seven.standardOutput.find("  Außengrenze der 1 -ten Zone? 37.8\n"), std::string::npos) << seven.standardOutput;

  // Typed into a test with a fixed light source, these edges give the report's
  // Hm and s = H²/R of the mask.
  std::string dat = "\"Maske\",150,2400,5,1200,5.4656,\"fest\"\r\n0\r\n";
  const double edges[] = {0, 33.54, 47.43, 58.09, 67.08, 75};
  for (int k = 1; k <= 5; ++k) {
    std::ostringstream zone;
    zone << edges[k] << "\r\n" << (edges[k] + edges[k - 1]) / 2 << "\r\n1\r\n";
    for (int i = 0; i < 10; ++i) zone << "0\r\n";
    dat += zone.str();
  }
  writeFile(tests.directory / "MASKE.dat", dat);
  const BatchRun report = tests.run({"bericht", "--breit", tests.file("MASKE")});
  ASSERT_EQ(report.exitStatus, 0) << report.standardError;
  const auto values = wideTableValues(report.standardOutput);
  const std::vector<std::string> tableLines = lines(text);
  std::vector<std::string> hm;
  std::vector<std::string> fixed;
  for (const std::string& line : tableLines) {
    const std::vector<std::string> cells = words(line);
    if (cells.size() == 6 && cells[0].find_first_not_of("0123456789") == std::string::npos) {
      hm.push_back(cells[3]);
      fixed.push_back(cells[4]);
    }
  }
  EXPECT_EQ(hm, values[2]);
  EXPECT_EQ(fixed, values[5]);
}

TEST(Mask, TemplateIsA4AtOneToOneWithAnExact100MillimetreBar) {
  Tests tests;
  struct Case {
    std::vector<std::string> arguments;
    std::size_t pages;
  };
  const Case cases[] = {
      {{"--oeffnung", "150", "--brennweite", "1200", "--zonen", "5"}, 1},
      // The band of openings in one row of pages: the rows above and below,
      // with nothing but the cutting line, are left out.
      {{"--oeffnung", "300", "--brennweite", "1500", "--zonen", "13"}, 3},
      {{"--oeffnung", "200", "--brennweite", "1200", "--radien", "30,50,70,85,100"}, 3},
      {{"--oeffnung", "500", "--brennweite", "2500", "--zonen", "7"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> arguments = c.arguments;
    const auto pdf = tests.directory / ("maske-" + c.arguments[1] + ".pdf");
    arguments.insert(arguments.end(), {"-o", pdf.string(), "--clock", clock});
    const BatchRun run = mask(tests, arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_EQ(pdfPageSizes(pdf), std::vector<std::string>(c.pages, portraitA4));
    const std::vector<std::string> contents = pdfPageContents(pdf);
    ASSERT_EQ(contents.size(), c.pages);
    for (const std::string& page : contents) {
      // Drawn in the page's own units: only the page's flip, no scaling.
      for (const std::vector<double>& m : pdfTransformations(page)) {
        EXPECT_EQ(std::fabs(m[0]), 1);
        EXPECT_EQ(std::fabs(m[3]), 1);
      }
      int bars = 0;
      for (const PdfRectangle& r : pdfRectangles(page)) bars += std::fabs(r.width - scaleBarPoints) < 0.0005;
      EXPECT_EQ(bars, 1);
    }
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Prüfmaß: Der Balken muss genau 100 mm lang sein."), std::string::npos);
    EXPECT_NE(text.find("100 mm"), std::string::npos);
    EXPECT_NE(text.find("Spiegelrand Ø " + c.arguments[1] + " mm"), std::string::npos);
    EXPECT_NE(text.find("Hier ausschneiden (10 mm außerhalb des Spiegelrands)"), std::string::npos);
    if (c.pages > 1) {
      EXPECT_NE(text.find("Seiten folgen"), std::string::npos);
      EXPECT_NE(text.find("P1"), std::string::npos);
      EXPECT_NE(text.find("Reihe 1, Spalte 2"), std::string::npos);
    }
    const std::string joined = std::regex_replace(text, std::regex("\\s+"), " ");
    if (c.arguments[1] == "300" || c.arguments[1] == "500") {
      // Said how to join what is left out.
      EXPECT_NE(joined.find(c.arguments[1] == "300" ? "4 Seiten mit nichts als einem Stück der Schnittlinie sind "
                                                      "weggelassen"
                                                    : "6 Seiten mit nichts als einem Stück der Schnittlinie sind "
                                                      "weggelassen"),
                std::string::npos)
          << joined;
      EXPECT_NE(joined.find("mit dem Zirkel ergänzen, Radius " +
                            std::string(c.arguments[1] == "300" ? "160.0" : "260.0") + " mm"),
                std::string::npos);
    }
    expectTextInsideFrame(pdf, maskFrame, "Couder-Maske, ");
  }
}

TEST(Mask, RefusesWhatTheDataEntryRefuses) {
  // The messages checked are the German ones.
  const MessagesLocale german("de_DE.UTF-8");
  Tests tests;
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--brennweite", "1200", "--zonen", "5"}, "--oeffnung fehlt"},
      {{"--oeffnung", "150", "--zonen", "5"}, "--brennweite fehlt"},
      {{"--oeffnung", "150", "--brennweite", "1200"}, "entweder --zonen oder --radien"},
      {{"--oeffnung", "150", "--brennweite", "1200", "--zonen", "5", "--radien", "0,75"},
       "entweder --zonen oder --radien"},
      {{"--oeffnung", "150", "--brennweite", "1200", "--zonen", "21"}, "--zonen braucht eine ganze Zahl"},
      {{"--oeffnung", "1500", "--brennweite", "3000", "--zonen", "5"}, "Öffnung nicht sinnvoll"},
      {{"--oeffnung", "150", "--brennweite", "150", "--zonen", "5"}, "Brennweite nicht sinnvoll"},
      {{"--oeffnung", "150", "--brennweite", "1200", "--radien", "0,40,30"}, "Außengrenze der 2. Zone"},
      {{"--oeffnung", "150", "--brennweite", "1200", "--radien", "0,x"}, "--radien braucht eine Zahl"},
      {{"--oeffnung", "150", "--brennweite", "1200", "--radien", "0,76"}, "Außengrenze der 1. Zone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BatchRun run = mask(tests, c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
  }
}

}  // namespace
}  // namespace lumaret::testing
