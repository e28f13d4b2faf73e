#include "console/devices/WebFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaret {
namespace {

TEST(WebFiles, UploadNamesTheLoadPromptCanTakeAreAccepted) {
  for (const char* good : {"S150F8.dat", "test.DAT", "Spiegel Nr 2.Dat", "Müller_ß°.dat", "a.dat",
                           "x.y.dat"}) {
    EXPECT_EQ(uploadNameProblem(good), "") << good;
  }
  const std::string sixtyFour(64, 'a');
  EXPECT_EQ(uploadNameProblem(sixtyFour + ".dat"), "");
  for (const std::string& bad : {std::string("notes.txt"), std::string(".dat"), std::string("S150F8"),
                                std::string("a*.dat"), std::string("a?.dat"), std::string("a/b.dat"),
                                std::string("a\\b.dat"), std::string("C:x.dat"), std::string("\"q\".dat"),
                                std::string(" lead.dat"), std::string("trail .dat"), std::string("euro€.dat"),
                                std::string("tab\t.dat"), std::string("bad\xff.dat"), sixtyFour + "a.dat"}) {
    EXPECT_NE(uploadNameProblem(bad), "") << bad;
  }
}

TEST(WebFiles, PrinterTextKeepsLineEndsAndConvertsTheCodePage) {
  EXPECT_EQ(printerTextUtf8("Zone\x81\xe1 \xf8\r\n\x0c\tEnde\r\n"), "Zoneüß °\r\n\x0c\tEnde\r\n");
  EXPECT_EQ(printerTextUtf8(std::string("\x01\x00", 2)), "☺ ");
}

}  // namespace
}  // namespace lumaret
