/*
 * Checks uploadNameProblem, which answers a usable name with an empty string and a bad one with
 * some other text, and printerTextUtf8, which turns the printer's code page bytes into UTF-8. Both
 * are called with plain strings, so no server or printer is needed.
 */
#include "console/devices/WebFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaret {
namespace {

TEST(WebFiles, UploadNamesTheLoadPromptCanTakeAreAccepted) {
  for (const char* good : {"S150F8.dat", "test.DAT", "Spiegel Nr 2.Dat", "Müller_ß°.dat", "a.dat",
                           "x.y.dat", "S150F8.ein", "test.EIN"}) {
    EXPECT_EQ(uploadNameProblem(good), "") << good;
  }
  const std::string sixtyFour(64, 'a');
  // The limit leaves out the extension: 64 characters before ".dat" pass here, and the list below
  // refuses 65.
  EXPECT_EQ(uploadNameProblem(sixtyFour + ".dat"), "");
  for (const std::string& bad : {std::string("notes.txt"), std::string(".dat"), std::string(".ein"),
                                std::string("S150F8"), std::string("S150F8.ein.txt"),
                                std::string("a*.dat"), std::string("a?.dat"), std::string("a/b.dat"),
                                std::string("a\\b.dat"), std::string("C:x.dat"), std::string("\"q\".dat"),
                                std::string(" lead.dat"), std::string("trail .dat"), std::string("euro€.dat"),
                                std::string("tab\t.dat"), std::string("bad\xff.dat"), sixtyFour + "a.dat"}) {
    EXPECT_NE(uploadNameProblem(bad), "") << bad;
  }
}

TEST(WebFiles, PrinterTextKeepsLineEndsAndConvertsTheCodePage) {
  EXPECT_EQ(printerTextUtf8("Zone\x81\xe1 \xf8\r\n\x0c\tEnde\r\n"), "Zoneüß °\r\n\x0c\tEnde\r\n");
  // The length is given because the literal would otherwise end at its zero byte, which must come
  // out as a blank.
  EXPECT_EQ(printerTextUtf8(std::string("\x01\x00", 2)), "☺ ");
  // The printed report's µ (byte 243) is the micro sign, not "≤".
  EXPECT_EQ(printerTextUtf8("Ro 3.42 [\xf3]\r\n"), "Ro 3.42 [µ]\r\n");
}

}  // namespace
}  // namespace lumaret
