#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace lumaret {

// An 8-bit RGB image: `rgb` holds width × height × 3 bytes, row-major.
struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Writes the image as an 8-bit RGB PNG file. Throws std::runtime_error naming
// the file when it cannot be written.
void writePng(const std::filesystem::path& path, const PngImage& image);

// Writes `grey` (width × height bytes, row-major) as an 8-bit greyscale PNG
// file, by the same rules as writePng.
void writeGreyPng(const std::filesystem::path& path, int width, int height,
                  const std::vector<std::uint8_t>& grey);

// Reads a PNG file of any colour type, converted to 8-bit RGB (alpha dropped).
// Throws std::runtime_error naming the file when it cannot be read.
PngImage readPng(const std::filesystem::path& path);

}  // namespace lumaret
