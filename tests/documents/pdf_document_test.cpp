// The PDF pages as a reader gets them: A4, real text in the embedded DejaVu
// fonts, pictures with their pixels unchanged, and no partial file when a
// document fails or is abandoned.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "console/PngImage.h"
#include "console/Surface.h"
#include "documents/PdfDocument.h"
#include "support/pdf_support.h"

namespace lumaret::testing {
namespace {

constexpr const char* portraitA4 = "595.276 x 841.89 pts (A4)";
constexpr const char* landscapeA4 = "841.89 x 595.276 pts (A4)";

TEST(PdfDocument, PagesAreA4WithRealTextInDejaVu) {
  TemporaryDirectory directory;
  const auto target = directory / "text.pdf";
  PdfDocument document(target, {"Titel", "Thema", "2026-12-24T18:30:00"});
  document.beginPage(PageOrientation::portrait);
  document.text({20, 30}, "Öffnung 150 mm, Längsaberration [µm], 19°C, λ/8", FontStyle::regular, 10);
  document.beginPage(PageOrientation::landscape);
  document.text({20, 30}, "Zonentabelle", FontStyle::bold, 10);
  document.text({20, 40}, "Weiß: Beugungsgrenze", FontStyle::mono, 10);
  document.finish();

  EXPECT_EQ(pdfPageSizes(target), (std::vector<std::string>{portraitA4, landscapeA4}));
  const std::string text = pdfText(target);
  EXPECT_NE(text.find("Öffnung 150 mm, Längsaberration [µm], 19°C, λ/8"), std::string::npos) << text;
  EXPECT_NE(text.find("Zonentabelle"), std::string::npos);
  EXPECT_NE(text.find("Weiß: Beugungsgrenze"), std::string::npos);
  const std::string fonts = toolOutput({"pdffonts", target.string()});
  for (const char* face : {"DejaVuSans ", "DejaVuSans-Bold ", "DejaVuSansMono "}) {
    EXPECT_NE(fonts.find(std::string("+") + face), std::string::npos) << face << "\n" << fonts;
  }
}

TEST(PdfDocument, AParagraphBreaksAtBlanksWithinItsWidth) {
  TemporaryDirectory directory;
  const auto target = directory / "paragraph.pdf";
  PdfDocument document(target, {});
  document.beginPage(PageOrientation::portrait);
  const double after = document.paragraph({20, 30}, "eins zwei drei vier fünf sechs sieben acht neun zehn",
                                          FontStyle::regular, 10, 40, 5);
  document.finish();
  // 40 mm take about four of these words at 10 points.
  EXPECT_GT(after, 30 + 2 * 5);
  const std::string text = pdfText(target);
  const std::size_t first = text.find("eins zwei");
  const std::size_t last = text.find("zehn");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(last, std::string::npos) << text;
  EXPECT_LT(text.find('\n', first), last) << text;
}

TEST(PdfDocument, PicturesKeepEveryPixelAndAreNotSmoothed) {
  TemporaryDirectory directory;
  PngImage picture;
  picture.width = 7;
  picture.height = 5;
  for (int i = 0; i < picture.width * picture.height; ++i) {
    picture.rgb.push_back(static_cast<std::uint8_t>(i * 7));
    picture.rgb.push_back(static_cast<std::uint8_t>(255 - i));
    picture.rgb.push_back(static_cast<std::uint8_t>((i * 37) & 255));
  }
  const auto target = directory / "picture.pdf";
  PdfDocument document(target, {});
  document.beginPage(PageOrientation::portrait);
  document.image(picture, {20, 20}, 70);
  document.finish();

  const std::string list = toolOutput({"pdfimages", "-list", target.string()});
  EXPECT_NE(list.find("     7     5  rgb     3   8  image  no "), std::string::npos) << list;
  TemporaryDirectory extracted;
  const auto images = pdfImages(target, extracted.path());
  ASSERT_EQ(images.size(), 1u);
  const PngImage back = readPng(images.front());
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.rgb, picture.rgb);
}

// Every entry of the cross-reference table points at its object, and
// startxref at the table.
void expectCrossReferencesInPlace(const std::string& pdf) {
  const std::size_t table = pdf.rfind("\nxref\n");
  ASSERT_NE(table, std::string::npos);
  const std::size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  EXPECT_EQ(std::stoull(pdf.substr(startxref + 10)), table + 1);
  std::size_t count = 0;
  std::size_t at = pdf.find('\n', table + 6) + 1;
  std::sscanf(pdf.c_str() + table + 6, "%*u %zu", &count);
  ASSERT_GT(count, 1u);
  for (std::size_t object = 1; object < count; ++object) {
    const std::string entry = pdf.substr(at + 20 * object, 20);
    const std::size_t offset = std::stoull(entry.substr(0, 10));
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 7, std::to_string(object) + " 0 obj\n"), 0)
        << "object " << object << " at " << offset;
  }
}

TEST(PdfDocument, PicturesOfSixteenColoursAreIndexedWithEveryPixel) {
  TemporaryDirectory directory;
  // A screen's colours over an odd width (the last byte of a row half used),
  // and a picture of two colours on a page of its own, text after it.
  PngImage screen;
  screen.width = 641;
  screen.height = 3;
  for (int i = 0; i < screen.width * screen.height; ++i) {
    const Rgb colour = palette[static_cast<std::size_t>((i / 3 + i / 641) % 16)];
    screen.rgb.insert(screen.rgb.end(), {colour.red, colour.green, colour.blue});
  }
  PngImage two;
  two.width = 5;
  two.height = 2;
  for (int i = 0; i < 10; ++i) two.rgb.insert(two.rgb.end(), 3, static_cast<std::uint8_t>(i % 3 == 0 ? 255 : 17));
  const auto target = directory / "indexed.pdf";
  PdfDocument document(target, {"Titel", "", "2026-12-24T18:30:00"});
  document.beginPage(PageOrientation::portrait);
  document.image(screen, {20, 20}, 170);
  document.beginPage(PageOrientation::landscape);
  document.image(two, {20, 20}, 50);
  document.text({20, 100}, "nach den Bildern", FontStyle::regular, 10);
  document.finish();

  const std::string list = toolOutput({"pdfimages", "-list", target.string()});
  EXPECT_TRUE(std::regex_search(list, std::regex(R"(\s641\s+3\s+index\s+1\s+4\s+image\s+no\s)"))) << list;
  EXPECT_TRUE(std::regex_search(list, std::regex(R"(\s5\s+2\s+index\s+1\s+4\s+image\s+no\s)"))) << list;
  TemporaryDirectory extracted;
  const auto images = pdfImages(target, extracted.path());
  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(readPng(images[0]).rgb == screen.rgb);
  EXPECT_EQ(readPng(images[1]).rgb, two.rgb);
  EXPECT_NE(pdfText(target).find("nach den Bildern"), std::string::npos);
  EXPECT_EQ(pdfPageSizes(target), (std::vector<std::string>{portraitA4, landscapeA4}));
  const ToolRun info = runTool({"pdfinfo", target.string()});
  EXPECT_EQ(info.exitStatus, 0);
  EXPECT_EQ(info.standardError, "");
  expectCrossReferencesInPlace(readFileBytes(target));
}

TEST(PdfDocument, AFailedOrAbandonedDocumentLeavesNoPartialFile) {
  TemporaryDirectory directory;
  EXPECT_THROW(PdfDocument(directory / "no-such-directory" / "x.pdf", {}), PdfError);

  const auto target = directory / "kept.pdf";
  { std::ofstream(target) << "earlier"; }
  {
    PdfDocument document(target, {});
    document.beginPage(PageOrientation::portrait);
    document.text({20, 20}, "abandoned", FontStyle::regular, 10);
  }
  EXPECT_EQ(readFileBytes(target), "earlier");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace lumaret::testing
