// The PDF pages as a reader gets them: A4, real text in the embedded DejaVu
// fonts, pictures with their pixels unchanged, and no partial file when a
// document fails or is abandoned.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/PngImage.h"
#include "console/Surface.h"
#include "documents/PageGeometry.h"
#include "documents/PdfDocument.h"
#include "support/pdf_support.h"

namespace lumaret::testing {
namespace {

// A4 is 210 by 297 mm; at 72 points to 25.4 mm that makes 595.276 by 841.89 points. The strings
// are compared whole, so the paper name in brackets must match too.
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
  // An embedded subset is listed with a tag and a plus sign before its name, so finding "+" and
  // the face shows that the font is in the file. The blank ending each face keeps "DejaVuSans"
  // from matching "DejaVuSans-Bold" or "DejaVuSansMono".
  const std::string fonts = toolOutput({"pdffonts", target.string()});
  for (const char* face : {"DejaVuSans ", "DejaVuSans-Bold ", "DejaVuSansMono "}) {
    EXPECT_NE(fonts.find(std::string("+") + face), std::string::npos) << face << "\n" << fonts;
  }
}

TEST(PdfDocument, AlignedTextStartsEndsOrCentresAtItsPointAloneOrInARow) {
  struct Row {
    const char* text;
    TextAlign align;
    double x;  // mm
  };
  // One word each (pdftotext's boxes are words), beyond ASCII too.
  const std::vector<Row> rows{
      {"Öffnungsverhältnis", TextAlign::left, 20},
      {"λ/8-Wellenfront", TextAlign::right, 150},
      {"Längsaberration", TextAlign::centre, 105},
      {"Zone13", TextAlign::right, 190},
  };
  TemporaryDirectory directory;
  const auto target = directory / "aligned.pdf";
  PdfDocument document(target, {});
  document.beginPage(PageOrientation::portrait);
  std::vector<double> widths;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The width is asked for before drawing and later held against the box pdftotext reports, so
    // measuring and drawing are checked against each other.
    widths.push_back(document.textWidth(rows[i].text, FontStyle::regular, 12));
    // Each text stands 15 mm below the one before, at 30, 45, 60 and 75 mm, so the words are read
    // back in the order of rows and can be matched by index.
    document.text({rows[i].x, 30 + 15.0 * static_cast<double>(i)}, rows[i].text, FontStyle::regular, 12, rows[i].align);
  }
  // The same texts as one row, with an empty one among them, on a page of
  // their own: each where text() put it.
  document.beginPage(PageOrientation::portrait);
  // The empty text must leave no word behind: the second page is expected to hold exactly as many
  // words as there are rows.
  std::vector<PdfDocument::PlacedText> row{{60, ""}};
  for (const Row& placed : rows) row.push_back({placed.x, placed.text, placed.align});
  document.textRow(120, row, FontStyle::regular, 12);
  document.finish();
  const std::vector<PdfWordPage> pages = pdfWordPages(target);
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].words.size(), rows.size());
  ASSERT_EQ(pages[1].words.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PdfWord& word = pages[0].words[i];
    // On one line the words stand by their x, 20, 105, 150 and 190 mm, which is not the order of
    // rows. They are therefore looked up by their text.
    const auto inRow = std::find_if(pages[1].words.begin(), pages[1].words.end(),
                                    [&](const PdfWord& other) { return other.text == rows[i].text; });
    ASSERT_NE(inRow, pages[1].words.end()) << rows[i].text;
    EXPECT_NEAR(inRow->left, word.left, 0.01) << rows[i].text;
    EXPECT_NEAR(inRow->right, word.right, 0.01) << rows[i].text;
    EXPECT_EQ(word.text, rows[i].text);
    const double left = word.left / pointsPerMillimetre;
    const double right = word.right / pointsPerMillimetre;
    // A word's box runs from its first glyph's origin to its last advance.
    EXPECT_NEAR(right - left, widths[i], 0.05) << rows[i].text;
    // Picks the part of the box that the alignment pins down: for the right-aligned text at 150 mm
    // the right edge must lie there, for the centred one at 105 mm the middle of both edges.
    const double at = rows[i].align == TextAlign::left ? left : rows[i].align == TextAlign::right ? right : (left + right) / 2;
    EXPECT_NEAR(at, rows[i].x, 0.05) << rows[i].text;
  }
}

TEST(PdfDocument, AParagraphBreaksAtBlanksWithinItsWidth) {
  TemporaryDirectory directory;
  const auto target = directory / "paragraph.pdf";
  PdfDocument document(target, {});
  document.beginPage(PageOrientation::portrait);
  // The call returns the y at which the paragraph ended. With 5 mm from line to line, a value
  // above 40 means that it went on for more than two line steps.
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
  // A line end must come between the first words and the last. Without one, find returns npos, the
  // largest value there is, and the comparison fails.
  EXPECT_LT(text.find('\n', first), last) << text;
}

// Every entry of the cross-reference table points at its object, and
// startxref at the table.
void expectCrossReferencesInPlace(const std::string& pdf) {
  // The line end before "xref" keeps the search from stopping at "startxref". The match therefore
  // begins one byte ahead of the table, hence the table + 1 below.
  const std::size_t table = pdf.rfind("\nxref\n");
  ASSERT_NE(table, std::string::npos);
  const std::size_t startxref = pdf.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  EXPECT_EQ(std::stoull(pdf.substr(startxref + 10)), table + 1);
  std::size_t count = 0;
  // Six bytes, the keyword with its two line ends, lead to the header "0 count"; the entries begin
  // on the line after it.
  std::size_t at = pdf.find('\n', table + 6) + 1;
  std::sscanf(pdf.c_str() + table + 6, "%*u %zu", &count);
  ASSERT_GT(count, 1u);
  // Entry 0 heads the list of free objects and points at no object, so the check starts at 1. The
  // count in the header includes that entry.
  for (std::size_t object = 1; object < count; ++object) {
    // Entries have a fixed length of 20 bytes, the first ten being the offset in digits, so each
    // one is found by multiplication alone.
    const std::string entry = pdf.substr(at + 20 * object, 20);
    const std::size_t offset = std::stoull(entry.substr(0, 10));
    // The text compared is the number plus the seven bytes of " 0 obj" and its line end: for
    // object 12 that is nine bytes.
    EXPECT_EQ(pdf.compare(offset, std::to_string(object).size() + 7, std::to_string(object) + " 0 obj\n"), 0)
        << "object " << object << " at " << offset;
  }
}

// A picture to draw, as RGB or as bytes, with the kind of image the file
// must hold for it (pdfimages' colour, components, bits) and its pixels.
struct PictureCase {
  // Also drawn as the caption on the picture's page, where the extracted text must contain it.
  const char* what;
  std::variant<PngImage, BytePicture> picture;
  // Written with single blanks, which the test widens to match the padded columns of the list.
  const char* kind;
};

std::uint32_t rgbOf(const Rgb& colour) {
  return std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue;
}

// The function is given the pixel's index counted row by row from the top left, so the row is i /
// width. It returns red in the high byte, then green, then blue.
PngImage rgbPicture(int width, int height, const std::function<std::uint32_t(int)>& colourAt) {
  PngImage picture{width, height, {}};
  for (int i = 0; i < width * height; ++i) {
    const std::uint32_t colour = colourAt(i);
    picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(colour >> 16),
                                           static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)});
  }
  return picture;
}

// An empty palette makes the bytes grey levels; otherwise each byte is an index into the palette.
// Values are cut to a byte, so the function must stay within 0 to 255.
BytePicture bytePicture(int width, int height, std::vector<std::uint32_t> palette, const std::function<int(int)>& byteAt) {
  BytePicture picture{width, height, {}, std::move(palette)};
  for (int i = 0; i < width * height; ++i) picture.pixels.push_back(static_cast<std::uint8_t>(byteAt(i)));
  return picture;
}

// The RGB pixels a reader must get back.
std::vector<std::uint8_t> expectedRgb(const std::variant<PngImage, BytePicture>& picture) {
  if (const auto* rgb = std::get_if<PngImage>(&picture)) return rgb->rgb;
  const BytePicture& bytes = std::get<BytePicture>(picture);
  return rgbPicture(bytes.width, bytes.height, [&](int i) {
           const std::uint8_t value = bytes.pixels[static_cast<std::size_t>(i)];
           // Multiplying repeats a grey level in all three channels: 0x14 becomes 0x141414.
           return bytes.palette.empty() ? value * 0x010101u : bytes.palette[value];
         }).rgb;
}

std::vector<std::uint32_t> screenColours() {
  std::vector<std::uint32_t> colours;
  for (const Rgb& colour : palette) colours.push_back(rgbOf(colour));
  return colours;
}

TEST(PdfDocument, PicturesKeepEveryPixelInTheSmallestKindOfImage) {
  // Odd widths throughout: the last byte of a row of 4-bit pixels is half used.
  const std::vector<PictureCase> cases{
      {"RGB of many colours", rgbPicture(7, 5, [](int i) { return (i * 7u) << 16 | (255u - i) << 8 | ((i * 37u) & 255); }),
       "rgb 3 8"},
      {"RGB of the 16 screen colours",
       rgbPicture(641, 3, [](int i) { return rgbOf(palette[static_cast<std::size_t>((i / 3 + i / 641) % 16)]); }),
       "index 1 4"},
      {"RGB of two colours", rgbPicture(5, 2, [](int i) { return i % 3 == 0 ? 0xFFFFFFu : 0x111111u; }), "index 1 4"},
      {"RGB of 64 greys", rgbPicture(9, 8, [](int i) { return static_cast<std::uint32_t>(i * 4 % 256) * 0x010101u; }),
       "gray 1 8"},
      {"grey bytes", bytePicture(9, 4, {}, [](int i) { return i * 7 % 256; }), "gray 1 8"},
      {"grey bytes, one pixel", bytePicture(1, 1, {}, [](int) { return 255; }), "gray 1 8"},
      // Runs longer than one piece of the run-length encoding (128), runs of
      // exactly 2, 128 and 129, and stretches of unequal bytes longer than 128.
      {"grey runs and stretches", bytePicture(691, 1, {}, [](int i) {
         // The 691 bytes are 300 equal ones, 130 that alternate, a run of 2, a single one, a run
         // of 129, a run of 128 and a last single one. Changing a bound shifts the lengths that
         // the case is there for.
         if (i < 300) return 10;
         if (i < 430) return i % 2 == 0 ? 20 : 21;
         if (i < 432) return 50;
         if (i < 433) return 51;
         if (i < 562) return 52;
         if (i < 690) return 53;
         return 54;
       }), "gray 1 8"},
      {"screen colour numbers", bytePicture(33, 3, screenColours(), [](int i) { return (i * 5 + i / 33) % 16; }),
       "index 1 4"},
      {"one colour of a palette of one", bytePicture(3, 3, {0x2040A0u}, [](int) { return 0; }), "index 1 4"},
      {"200 colours by number",
       bytePicture(15, 14, [] {
         // The red part alone makes all 200 colours different. That is more than the 16 that four
         // bits can number, so eight bits are expected, and the 210 pixels use each colour at
         // least once.
         std::vector<std::uint32_t> colours;
         for (std::uint32_t c = 0; c < 200; ++c) colours.push_back(c << 16 | (199 - c) << 8 | (c * 3 % 256));
         return colours;
       }(), [](int i) { return i % 200; }),
       "index 1 8"},
  };
  TemporaryDirectory directory;
  const auto target = directory / "pictures.pdf";
  PdfDocument document(target, {"Titel", "", "2026-12-24T18:30:00"});
  // One page for each picture in the order of the cases: the list and the extracted files are
  // matched to the cases by that order further down.
  for (const PictureCase& row : cases) {
    document.beginPage(PageOrientation::portrait);
    // The visit calls the overload of image for the type the case holds, so RGB and byte pictures
    // both go through their own entry.
    std::visit([&](const auto& picture) { document.image(picture, {20, 20}, 170); }, row.picture);
    document.text({20, 280}, row.what, FontStyle::regular, 10);
  }
  document.finish();

  const std::string list = toolOutput({"pdfimages", "-list", target.string()});
  TemporaryDirectory extracted;
  const auto images = pdfImages(target, extracted.path());
  // A wrong number of images ends the test here, since images[i] below would otherwise belong to
  // another case or not exist.
  ASSERT_EQ(images.size(), cases.size()) << list;
  const std::string text = pdfText(target);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const PictureCase& row = cases[i];
    const auto [width, height] = std::visit([](const auto& p) { return std::pair{p.width, p.height}; }, row.picture);
    std::string kind = row.kind;
    kind = std::regex_replace(kind, std::regex(" "), R"(\s+)");
    // The columns are page from 1, image number from 0, type, width, height, colour, components,
    // bits, encoding and interpolation. "image" as encoding means no picture format such as JPEG,
    // and "no" that a reader is not asked to smooth the pixels. The blank in front keeps page 1
    // from matching the end of 11.
    const std::regex line("\\s" + std::to_string(i + 1) + "\\s+" + std::to_string(i) + "\\s+image\\s+" +
                          std::to_string(width) + "\\s+" + std::to_string(height) + "\\s+" + kind + "\\s+image\\s+no\\s");
    EXPECT_TRUE(std::regex_search(list, line)) << row.what << "\n" << list;
    const PngImage back = readPng(images[i]);
    EXPECT_EQ(back.width, width) << row.what;
    EXPECT_EQ(back.height, height) << row.what;
    // Compared as a truth value, so a mismatch prints the name of the case and not thousands of
    // bytes.
    EXPECT_TRUE(back.rgb == expectedRgb(row.picture)) << row.what;
    EXPECT_NE(text.find(row.what), std::string::npos) << row.what;
  }
  // pdfinfo can complain about a damaged structure and still print its facts, so its error output
  // must be empty as well.
  const ToolRun info = runTool({"pdfinfo", target.string()});
  EXPECT_EQ(info.exitStatus, 0);
  EXPECT_EQ(info.standardError, "");
  expectCrossReferencesInPlace(readFileBytes(target));
}

TEST(PdfDocument, APictureWhoseBytesDoNotFitIsRefused) {
  // A 4 by 3 picture needs 12 bytes, and the first two cases miss that by one either way. The
  // third uses number 2 where the palette ends at 1, and a byte can number no more than 256
  // colours.
  const std::vector<std::pair<const char*, BytePicture>> cases{
      {"fewer pixels than the size", BytePicture{4, 3, std::vector<std::uint8_t>(11, 0), {}}},
      {"more pixels than the size", BytePicture{4, 3, std::vector<std::uint8_t>(13, 0), {}}},
      {"a colour beyond the palette", BytePicture{2, 2, {0, 1, 2, 1}, {0xFFFFFFu, 0}}},
      {"a palette of 257 colours", BytePicture{1, 1, {0}, std::vector<std::uint32_t>(257, 0)}},
  };
  TemporaryDirectory directory;
  PdfDocument document(directory / "refused.pdf", {});
  document.beginPage(PageOrientation::portrait);
  for (const auto& [what, picture] : cases) {
    // The refusal must come both from preparing a picture and from drawing it directly, as callers
    // may do either.
    EXPECT_THROW(PreparedPicture{picture}, PdfError) << what;
    EXPECT_THROW(document.image(picture, {20, 20}, 50), PdfError) << what;
  }
  // The document stays whole; a picture prepared once is drawn twice.
  const PreparedPicture prepared(BytePicture{2, 1, {0, 255}, {}});
  document.image(prepared, {20, 20}, 50);
  document.image(prepared, {20, 80}, 50);
  document.finish();
  TemporaryDirectory extracted;
  const auto images = pdfImages(directory / "refused.pdf", extracted.path());
  // Exactly the two good drawings come out; a refused picture that had still reached the page
  // would raise the count.
  ASSERT_EQ(images.size(), 2u);
  for (const auto& image : images) EXPECT_EQ(readPng(image).rgb, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
}

TEST(PdfDocument, AFailedOrAbandonedDocumentLeavesNoPartialFile) {
  TemporaryDirectory directory;
  // A target that cannot be written is reported on construction, before any page is drawn.
  EXPECT_THROW(PdfDocument(directory / "no-such-directory" / "x.pdf", {}), PdfError);

  const auto target = directory / "kept.pdf";
  { std::ofstream(target) << "earlier"; }
  {
    // The block ends without finish(), so only the destructor runs. Whatever was drawn until then
    // must be dropped without touching the file already at the target.
    PdfDocument document(target, {});
    document.beginPage(PageOrientation::portrait);
    document.text({20, 20}, "abandoned", FontStyle::regular, 10);
  }
  EXPECT_EQ(readFileBytes(target), "earlier");
  // The one entry left is kept.pdf itself; a working file left beside it would make two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace lumaret::testing
