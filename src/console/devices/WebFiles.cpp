/*
 * Checks the name of a file given to the web page and turns printer bytes into text for the
 * browser. The two public functions share no state; both use code page 437, one from Unicode to
 * bytes, the other back. The name check goes from the extension to the stem and then through its
 * characters, returning the first problem it meets.
 */
#include "console/devices/WebFiles.h"

#include <cstdint>
#include <optional>

#include "base/Cp437.h"
#include "base/Messages.h"

namespace lumaret {

namespace {

constexpr std::size_t longestName = 64;
// A test file and the single readings beside it.
constexpr std::string_view extensions[] = {".dat", ".ein"};
// Holds for both entries of extensions, so the stem can be cut without knowing which one matched:
// "RUN.DAT" has 7 bytes, less 4 leaves "RUN".
constexpr std::size_t extensionSize = 4;

bool endsWith(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    // Only the name's A to Z are folded, so the entries in extensions must be in lower case.
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != extension[i]) return false;
  }
  return true;
}

bool endsWithExtension(std::string_view name) {
  for (const std::string_view extension : extensions) {
    if (endsWith(name, extension)) return true;
  }
  return false;
}

// The printer's byte for µ in the printed report; code page 437 has "≤" there.
constexpr std::uint8_t printerMicroSign = 243;
constexpr char32_t microSign = U'\u00B5';

}  // namespace

std::string uploadNameProblem(std::string_view utf8Name) {
  if (!endsWithExtension(utf8Name)) return tr("Only test files ending in .dat or .ein are taken.");
  const std::string_view stem = utf8Name.substr(0, utf8Name.size() - extensionSize);
  if (stem.empty()) return tr("The file name before the extension is missing.");
  if (stem.front() == ' ' || stem.back() == ' ') {
    return tr("The file name must not begin or end with a blank.");
  }
  // Counts characters, not UTF-8 bytes: 64 times "ä" is 128 bytes and still fits.
  std::size_t characters = 0;
  std::size_t pos = 0;
  while (pos < stem.size()) {
    // decodeUtf8 moves pos past the character it read; nothing else here advances the loop.
    const std::optional<char32_t> codePoint = decodeUtf8(stem, pos);
    if (!codePoint) return tr("The file name is not valid text.");
    const std::optional<std::uint8_t> code = cp437FromCodePoint(*codePoint);
    if (!code || *codePoint < 32 || *codePoint == 127) {
      return tr("The file name holds a character the program cannot type.");
    }
    if (std::string_view("/\\:*?\"").find(static_cast<char>(*code)) != std::string_view::npos) {
      return tr("The file name must not hold any of the characters / \\ : * ? \".");
    }
    ++characters;
  }
  if (characters > longestName) return tr("The file name is longer than 64 characters.");
  return "";
}

std::string printerTextUtf8(std::string_view printerBytes) {
  std::string text;
  // Only a first estimate: a byte above 127 becomes two or more bytes of UTF-8.
  text.reserve(printerBytes.size());
  for (const char c : printerBytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == 13 || byte == 10 || byte == 12 || byte == 9) {
      text += c;
    } else if (byte == printerMicroSign) {
      appendUtf8(text, microSign);
    } else {
      appendUtf8(text, codePointFromCp437(byte));
    }
  }
  return text;
}

}  // namespace lumaret
