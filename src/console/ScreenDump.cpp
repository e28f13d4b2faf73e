/*
 * Turns a surface into a numbered pair of files, one with its characters and one with its pixels.
 * The text is committed before the image is started, so a failing image leaves the new text file
 * in place.
 */
#include "console/ScreenDump.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "base/Cp437.h"
#include "console/OutputFile.h"

namespace lumaret {

std::string screenDumpText(const Surface& surface) {
  std::string text;
  for (int row = 1; row <= Surface::rows; ++row) {
    std::string line;
    for (int column = 1; column <= Surface::columns; ++column) {
      line.push_back(static_cast<char>(surface.cell(row, column).character));
    }
    std::string utf8 = utf8FromCp437(line);
    // A blank row gives npos, and npos + 1 wraps to 0, so the whole row is erased; "AB  " gives 1
    // + 1 and keeps "AB".
    utf8.erase(utf8.find_last_not_of(' ') + 1);
    text += utf8;
    text += '\n';
  }
  return text;
}

PngImage screenDumpImage(const Surface& surface) {
  PngImage image;
  image.width = Surface::width;
  image.height = Surface::height;
  image.rgb.reserve(static_cast<std::size_t>(Surface::width) * Surface::height * 3);
  for (std::uint8_t colour : surface.pixels()) {
    // The mask keeps the index within 0 to 15: 17 becomes 1.
    const Rgb& rgb = palette[colour & 15];
    image.rgb.push_back(rgb.red);
    image.rgb.push_back(rgb.green);
    image.rgb.push_back(rgb.blue);
  }
  return image;
}

std::string screenDumpName(int number, const std::string& extension) {
  char digits[16];
  // Four digits are a minimum: 12345 keeps all five.
  std::snprintf(digits, sizeof digits, "%04d", number);
  return digits + extension;
}

void writeScreenDump(const std::filesystem::path& directory, int number, const Surface& surface) {
  const std::filesystem::path textPath = directory / screenDumpName(number, ".txt");
  // As every output file: whole or not at all, never an empty dump.
  OutputFile text(textPath.string());
  text.write(screenDumpText(surface));
  text.commit();
  writePng(directory / screenDumpName(number, ".png"), screenDumpImage(surface));
}

}  // namespace lumaret
