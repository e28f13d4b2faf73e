// PNG files without libpng, for the web build: the pixel rows are stored in
// uncompressed deflate blocks (a screen dump is 900 KB instead of a few), and
// only such files are read back. The page itself never writes one (its
// screenshots are the canvas saved by the browser); screen dumps on request do.

#include "console/PngImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace lumaret {
namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A stored block gives its length in 16 bits, so longer data must be split.
constexpr std::size_t largestStoredBlock = 65535;

std::uint32_t crc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // Eight shifts, one for each bit of n, give the table entry; the checksum below then
      // advances a whole byte with one lookup.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  // Highest byte first, as PNG stores its numbers: 640 becomes 00 00 02 80.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t bigEndianAt(const std::string& bytes, std::size_t pos) {
  std::uint32_t value = 0;
  // The cast keeps a byte above 0x7F from being sign-extended over the bytes already gathered. at
  // throws out_of_range past the end, which readPng reports as a broken file.
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(pos + i));
  return value;
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
  // The length counts the data alone, while the checksum below covers the type and the data. A
  // chunk is therefore 12 bytes longer than its data.
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = type + data;
  out += typed;
  appendBigEndian(out, crc32(typed));
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error(what + " " + path.string());
}

}  // namespace

void writePng(const std::filesystem::path& path, const PngImage& image) {
  // Checked before anything is built or the file is opened, so a bad image leaves an existing file
  // untouched. The pixels must be packed rows of three bytes a pixel.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
    throw std::invalid_argument("writePng: pixel data does not match the size");
  }
  // The rows, each after its filter byte 0.
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
  std::string raw;
  raw.reserve((rowBytes + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw += '\0';
    raw.append(reinterpret_cast<const char*>(image.rgb.data()) + y * rowBytes, rowBytes);
  }
  // zlib stream of stored blocks, with the Adler-32 of the rows.
  std::string zlib = "\x78\x01";
  for (std::size_t pos = 0; pos < raw.size() || pos == 0; pos += largestStoredBlock) {
    // A 640 × 480 image has 480 rows of 1921 bytes, 922,080 in all: fourteen full blocks and a
    // last one of 4590.
    const std::size_t length = std::min(largestStoredBlock, raw.size() - pos);
    const bool last = pos + length >= raw.size();
    // Bit 0 marks the last block; the type bits above it stay 0 for stored data.
    zlib += static_cast<char>(last ? 1 : 0);
    // The length goes low byte first, unlike the numbers of PNG itself, and is followed by its
    // complement: 65535 is written FF FF 00 00.
    zlib += static_cast<char>(length & 0xFF);
    zlib += static_cast<char>(length >> 8);
    zlib += static_cast<char>(~length & 0xFF);
    zlib += static_cast<char>((~length >> 8) & 0xFF);
    zlib.append(raw, pos, length);
    if (last) break;
  }
  std::uint32_t a = 1, b = 0;
  for (const char byte : raw) {
    // Reducing at each step keeps both sums below 65521, so they fit the two 16-bit halves joined
    // below. The bytes 0 and 1 give a = 2 and b = 3, stored as 00 03 00 02.
    a = (a + static_cast<std::uint8_t>(byte)) % 65521;
    b = (b + a) % 65521;
  }
  appendBigEndian(zlib, b << 16 | a);

  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(image.width));
  appendBigEndian(header, static_cast<std::uint32_t>(image.height));
  // The explicit length is needed because the string would otherwise end at its first zero byte.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  std::string file(signature.begin(), signature.end());
  appendChunk(file, "IHDR", header);
  appendChunk(file, "IDAT", zlib);
  appendChunk(file, "IEND", "");

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) fail("cannot create", path);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  // Closed before the test, because buffered bytes may reach the disk only now and a full disk
  // shows only then.
  out.close();
  if (!out) fail("cannot write", path);
}

PngImage readPng(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot open", path);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    if (bytes.compare(0, signature.size(), std::string(signature.begin(), signature.end())) != 0) {
      // fail throws a runtime_error, which the out_of_range handler below lets through with its
      // own message.
      fail("not a PNG file:", path);
    }
    PngImage image;
    std::string zlib;
    for (std::size_t pos = signature.size(); pos + 8 <= bytes.size();) {
      const std::uint32_t length = bigEndianAt(bytes, pos);
      const std::string type = bytes.substr(pos + 4, 4);
      const std::string data = bytes.substr(pos + 8, length);
      if (type == "IHDR") {
        // A size too large for int turns negative and is refused by the check after unpacking.
        image.width = static_cast<int>(bigEndianAt(data, 0));
        image.height = static_cast<int>(bigEndianAt(data, 4));
        if (data.substr(8, 5) != std::string("\x08\x02\x00\x00\x00", 5)) {
          fail("only 8-bit RGB PNG files are read in this build:", path);
        }
      } else if (type == "IDAT") {
        // Image data may be spread over several chunks, which together form one zlib stream. Other
        // chunk types are passed over.
        zlib += data;
      }
      pos += 12 + length;
    }
    // Stored blocks only.
    std::string raw;
    // Starts after the two bytes of the zlib header.
    for (std::size_t pos = 2; pos < zlib.size();) {
      const auto kind = static_cast<std::uint8_t>(zlib[pos]);
      // Bits 1 and 2 hold the block type, and anything but 0 there means compressed data.
      if ((kind & 6) != 0) fail("only uncompressed PNG files are read in this build:", path);
      const std::size_t length = static_cast<std::uint8_t>(zlib.at(pos + 1)) |
                                 static_cast<std::size_t>(static_cast<std::uint8_t>(zlib.at(pos + 2))) << 8;
      // The five bytes skipped are the flag byte, the length and its complement. A block cut short
      // appends fewer bytes and fails the size check below.
      raw.append(zlib, pos + 5, length);
      pos += 5 + length;
      // The checksum follows the last block and must not be read as another one.
      if (kind & 1) break;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    if (image.width <= 0 || image.height <= 0 || raw.size() != (rowBytes + 1) * image.height) {
      fail("broken PNG file:", path);
    }
    for (int y = 0; y < image.height; ++y) {
      // A filter other than 0 would mean bytes stored as differences from their neighbours, which
      // are not undone here.
      if (raw[y * (rowBytes + 1)] != 0) fail("only unfiltered PNG rows are read in this build:", path);
      // The last + 1 steps over the filter byte: at width 640, row 2 has its pixels from offset
      // 3843.
      const auto* row = reinterpret_cast<const std::uint8_t*>(raw.data()) + y * (rowBytes + 1) + 1;
      image.rgb.insert(image.rgb.end(), row, row + rowBytes);
    }
    return image;
  } catch (const std::out_of_range&) {
    fail("broken PNG file:", path);
  }
}

}  // namespace lumaret
