// The three formats of the overview, the profile and the printer text, on
// fixed rows.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "batch/Overview.h"
#include "base/Cp437.h"

namespace lumaret {
namespace {

// The second row sets neither figure nor statistics, so the expected texts below also pin the
// defaults of OverviewRow: no figure, both RMS values 0 and a Strehl of 1.
std::vector<OverviewRow> rows() {
  OverviewRow measured;
  measured.file = "a.dat";
  measured.date = "2026-12-20 14:03";
  // Quotes and a comma in one remark make CSV and JSON escape it, while the text format prints it
  // as it stands.
  measured.remark = "Spiegel \"B\", 2. Retusche";
  measured.aperture = 150;
  measured.focalLength = 1200;
  measured.zoneCount = 5;
  measured.c1 = 0.125;
  measured.figure = 12.5;
  // The statistics are in mm: 0.5e-5 mm is 5 nm, and 5 nm over a wavelength of 560 nm gives the
  // 0.0089 expected under RMS [λ].
  measured.statistics.rmsReport = 0.5e-5;  // 5 nm
  measured.statistics.rmsLeastSquares = 0.25e-5;
  measured.statistics.strehl = 0.75;
  OverviewRow flat;
  flat.file = "größer.dat";
  flat.date = "unbekannt";
  flat.remark = "eine Zone";
  flat.aperture = 200.5;
  flat.focalLength = 1000;
  flat.zoneCount = 1;
  flat.c1 = -0.0625;
  return {measured, flat};
}

TEST(Overview, Text) {
  // Columns are padded by characters, not bytes: "größer.dat" takes 12 bytes in UTF-8 but counts
  // as 10, so "a.dat" gets five blanks of padding before the two that separate columns.
  EXPECT_EQ(formatOverview(rows(), OverviewFormat::text),
            "Datei                  Datum  D [mm]  f [mm]  Zonen  c1 [mm]   PV [λ]  RMS [nm]  RMS [λ]  "
            "RMS-LS [nm]  RMS-LS [λ]  Strehl  Bemerkung\n"
            "a.dat       2026-12-20 14:03   150.0  1200.0      5   0.1250  1/12.50      5.00   0.0089  "
            "       2.50      0.0045  0.7500  Spiegel \"B\", 2. Retusche\n"
            "größer.dat         unbekannt   200.5  1000.0      1  -0.0625        -      0.00   0.0000  "
            "       0.00      0.0000  1.0000  eine Zone\n");
}

TEST(Overview, CsvQuotesTextsAndKeepsNumbersExact) {
  // A remark with a comma or quotes is wrapped in quotes and its inner quotes are doubled; "eine
  // Zone" stays bare. The missing figure leaves an empty cell, so the columns after it keep their
  // places.
  EXPECT_EQ(formatOverview(rows(), OverviewFormat::csv),
            "datei,bemerkung,oeffnung_mm,brennweite_mm,zonen,c1_mm,figur_f,rms_nm,rms_lambda,"
            "rms_ls_nm,rms_ls_lambda,strehl,datum\n"
            "a.dat,\"Spiegel \"\"B\"\", 2. Retusche\",150,1200,5,0.125,12.5,5,0.008928571390558263,"
            "2.5,0.004464285695279131,0.75,2026-12-20 14:03\n"
            "größer.dat,eine Zone,200.5,1000,1,-0.0625,,0,0,0,0,1,unbekannt\n");
}

TEST(Overview, JsonHasStableKeysAndNullForNoFigure) {
  EXPECT_EQ(formatOverview(rows(), OverviewFormat::json),
            "[\n"
            "  {\"datei\": \"a.dat\", \"bemerkung\": \"Spiegel \\\"B\\\", 2. Retusche\", "
            "\"oeffnung_mm\": 150, \"brennweite_mm\": 1200, \"zonen\": 5, \"c1_mm\": 0.125, "
            "\"figur_f\": 12.5, \"rms_nm\": 5, \"rms_lambda\": 0.008928571390558263, "
            "\"rms_ls_nm\": 2.5, \"rms_ls_lambda\": 0.004464285695279131, \"strehl\": 0.75, "
            "\"datum\": \"2026-12-20 14:03\"},\n"
            "  {\"datei\": \"größer.dat\", \"bemerkung\": \"eine Zone\", \"oeffnung_mm\": 200.5, "
            "\"brennweite_mm\": 1000, \"zonen\": 1, \"c1_mm\": -0.0625, \"figur_f\": null, "
            "\"rms_nm\": 0, \"rms_lambda\": 0, \"rms_ls_nm\": 0, \"rms_ls_lambda\": 0, "
            "\"strehl\": 1, \"datum\": \"unbekannt\"}\n"
            "]\n");
  // An empty list closes on the same line, not as a bracket pair around a line break.
  EXPECT_EQ(formatOverview({}, OverviewFormat::json), "[]\n");
}

TEST(Overview, JsonEscapesControlCharacters) {
  std::vector<OverviewRow> one = rows();
  one.resize(1);
  one[0].remark = "a\tb\\c";
  EXPECT_NE(formatOverview(one, OverviewFormat::json).find("\"bemerkung\": \"a\\u0009b\\\\c\""),
            std::string::npos);
}

TEST(Overview, ProfileAtTheZoneEdges) {
  TestRecord record;
  record.zoneCount = 2;
  // Two zones have three edges: index 0 is the inner edge, and each array below holds one value
  // per edge.
  record.zoneEdge = {0, 20, 40};
  Evaluation evaluation;
  evaluation.wavefront = {0, 20e-6, -20e-6};
  evaluation.referenceParabola = {0, -5e-6, -20e-6};
  // The error is the reference less the wavefront, in mm: at 20 mm, -5e-6 - 20e-6 = -25e-6,
  // printed as -25 nm.
  evaluation.wavefrontError = {0, -25e-6, 0};
  EXPECT_EQ(profileCsv(record, evaluation),
            "r_mm,wellenfront_nm,referenz_nm,fehler_nm\n"
            "0,0,0,0\n"
            "20,20,-5,-25\n"
            "40,-20,-20,0\n");
}

TEST(Overview, ExactNumbers) {
  // Negative zero loses its sign. 0.1 stays short, whereas 0.1 + 0.2 needs 17 digits to be told
  // from 0.3.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"}, {-0.0, "0"}, {0.1, "0.1"}, {-1.5, "-1.5"}, {1e-15, "1e-15"},
      {0.1 + 0.2, "0.30000000000000004"}, {1e22, "1e+22"},
  };
  for (const auto& c : cases) EXPECT_EQ(exactNumber(c.value), c.text) << c.value;
}

TEST(Overview, PrinterTextToUtf8) {
  // Byte F3 becomes µ just before a closing bracket, as in a unit. The literal after \xF8 is split
  // because the C that follows would otherwise be read as another hex digit.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"Ro  5.47  [\xF3]\r\n", "Ro  5.47  [µ]\n"},
      {"Queraberration [ \xF3]", "Queraberration [ µ]"},
      // Elsewhere the byte is what code page 437 says, as are umlauts and a
      // lone 13.
      {"x \xF3 1", "x ≤ 1"},
      {"19\xF8" "C Sch\x84rfe", "19°C Schärfe"},
      {"a\rb", "a♪b"},
  };
  for (const auto& c : cases) EXPECT_EQ(printerTextToUtf8(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace lumaret
