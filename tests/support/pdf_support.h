#pragma once

// Reads PDF files back as a reader would: pdfinfo, pdftotext, pdffonts and
// pdfimages of poppler-utils, and the page content streams inflated with zlib.

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/command_support.h"

namespace lumaret::testing {

using ToolRun = CommandRun;

// Runs `arguments` (the tool found on PATH) with standard input empty.
inline ToolRun runTool(const std::vector<std::string>& arguments) { return runCommand(arguments); }

inline std::string toolOutput(const std::vector<std::string>& arguments) {
  const ToolRun run = runTool(arguments);
  if (run.exitStatus != 0) throw std::runtime_error(arguments.front() + " failed: " + run.standardError);
  return run.standardOutput;
}

// The text of every page; with `layout`, in the physical layout of the page.
inline std::string pdfText(const std::filesystem::path& pdf, bool layout = false) {
  std::vector<std::string> arguments{"pdftotext", "-enc", "UTF-8"};
  if (layout) arguments.push_back("-layout");
  arguments.push_back(pdf.string());
  arguments.push_back("-");
  return toolOutput(arguments);
}

// A word of a page as pdftotext places it: its text and its box in points
// from the page's top left corner.
struct PdfWord {
  std::string text;
  double left, top, right, bottom;
};

struct PdfWordPage {
  double width, height;  // points
  std::vector<PdfWord> words;
};

// Every word of every page with its box (pdftotext -bbox).
inline std::vector<PdfWordPage> pdfWordPages(const std::filesystem::path& pdf) {
  const std::string html = toolOutput({"pdftotext", "-bbox", pdf.string(), "-"});
  std::vector<PdfWordPage> pages;
  const std::regex page(R"re(<page width="([\d.]+)" height="([\d.]+)">)re");
  const std::regex word(
      R"re(<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re");
  std::size_t at = 0;
  std::smatch match;
  while (true) {
    const std::size_t pageAt = html.find("<page ", at);
    if (pageAt == std::string::npos) break;
    const std::size_t end = html.find("</page>", pageAt);
    const std::string body = html.substr(pageAt, end - pageAt);
    if (!std::regex_search(body, match, page)) break;
    PdfWordPage current{std::stod(match[1]), std::stod(match[2]), {}};
    for (auto it = std::sregex_iterator(body.begin(), body.end(), word); it != std::sregex_iterator(); ++it) {
      current.words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                               std::stod((*it)[4])});
    }
    pages.push_back(std::move(current));
    at = end;
  }
  return pages;
}

// The "Page N size:" lines of pdfinfo, one per page ("595.276 x 841.89 pts (A4)").
inline std::vector<std::string> pdfPageSizes(const std::filesystem::path& pdf) {
  const std::string info = toolOutput({"pdfinfo", "-f", "1", "-l", "9999", pdf.string()});
  std::vector<std::string> sizes;
  const std::regex line(R"(Page +\d+ size: +([^\n]*))");
  for (auto it = std::sregex_iterator(info.begin(), info.end(), line); it != std::sregex_iterator(); ++it) {
    sizes.push_back((*it)[1]);
  }
  return sizes;
}

// The images of the PDF in the order of its pages, extracted by pdfimages as
// PNG files into `directory`.
inline std::vector<std::filesystem::path> pdfImages(const std::filesystem::path& pdf,
                                                    const std::filesystem::path& directory) {
  toolOutput({"pdfimages", "-png", pdf.string(), (directory / "image").string()});
  std::vector<std::filesystem::path> images;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with("image-")) images.push_back(entry.path());
  }
  std::sort(images.begin(), images.end());
  return images;
}

// Every Flate-compressed stream of the file, inflated (page contents among
// them), in the order of the file.
inline std::vector<std::string> pdfStreams(const std::filesystem::path& pdf) {
  const std::string bytes = readFileBytes(pdf);
  std::vector<std::string> streams;
  for (std::size_t at = 0; (at = bytes.find("stream\n", at)) != std::string::npos;) {
    const std::size_t start = at + 7;
    const std::size_t end = bytes.find("endstream", start);
    if (end == std::string::npos) break;
    at = end + 9;  // past "endstream", whose "stream" is no start
    z_stream z{};
    if (inflateInit(&z) != Z_OK) continue;
    std::string inflated;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + start));
    z.avail_in = static_cast<uInt>(end - start);
    int result = Z_OK;
    while (result == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      result = inflate(&z, Z_NO_FLUSH);
      inflated.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (result == Z_STREAM_END) streams.push_back(std::move(inflated));
  }
  return streams;
}

// The page content streams: those that draw (set a transformation and fill or
// stroke), in page order.
inline std::vector<std::string> pdfPageContents(const std::filesystem::path& pdf) {
  std::vector<std::string> pages;
  for (std::string& stream : pdfStreams(pdf)) {
    if (stream.find(" cm\n") != std::string::npos && stream.find("/CIDInit") == std::string::npos) {
      pages.push_back(std::move(stream));
    }
  }
  return pages;
}

// The rectangles ("x y w h re") of a content stream, as their four numbers.
struct PdfRectangle {
  double x, y, width, height;
};

inline std::vector<PdfRectangle> pdfRectangles(const std::string& content) {
  std::vector<PdfRectangle> rectangles;
  const std::regex re(R"((-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) re)");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), re); it != std::sregex_iterator(); ++it) {
    rectangles.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  }
  return rectangles;
}

// The transformations ("a b c d e f cm") of a content stream.
inline std::vector<std::vector<double>> pdfTransformations(const std::string& content) {
  std::vector<std::vector<double>> matrices;
  const std::regex cm(R"((-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+) cm)");
  for (auto it = std::sregex_iterator(content.begin(), content.end(), cm); it != std::sregex_iterator(); ++it) {
    std::vector<double> m;
    for (int i = 1; i <= 6; ++i) m.push_back(std::stod((*it)[i]));
    matrices.push_back(m);
  }
  return matrices;
}

}  // namespace lumaret::testing
