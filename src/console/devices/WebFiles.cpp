#include "console/devices/WebFiles.h"

#include <cstdint>
#include <optional>

#include "base/Cp437.h"

namespace lumaret {

namespace {

constexpr std::size_t longestName = 64;
// A test file and the single readings beside it.
constexpr std::string_view extensions[] = {".dat", ".ein"};
constexpr std::size_t extensionSize = 4;

bool endsWith(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  const std::string_view end = name.substr(name.size() - extension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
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
  if (!endsWithExtension(utf8Name)) return "Nur Testdateien mit der Endung .dat oder .ein werden übernommen.";
  const std::string_view stem = utf8Name.substr(0, utf8Name.size() - extensionSize);
  if (stem.empty()) return "Der Dateiname vor der Endung fehlt.";
  if (stem.front() == ' ' || stem.back() == ' ') {
    return "Der Dateiname darf nicht mit einem Leerzeichen beginnen oder enden.";
  }
  std::size_t characters = 0;
  std::size_t pos = 0;
  while (pos < stem.size()) {
    const std::optional<char32_t> codePoint = decodeUtf8(stem, pos);
    if (!codePoint) return "Der Dateiname ist kein gültiger Text.";
    const std::optional<std::uint8_t> code = cp437FromCodePoint(*codePoint);
    if (!code || *codePoint < 32 || *codePoint == 127) {
      return "Der Dateiname enthält ein Zeichen, das das Programm nicht eingeben kann.";
    }
    if (std::string_view("/\\:*?\"").find(static_cast<char>(*code)) != std::string_view::npos) {
      return "Der Dateiname darf keines der Zeichen / \\ : * ? \" enthalten.";
    }
    ++characters;
  }
  if (characters > longestName) return "Der Dateiname ist länger als 64 Zeichen.";
  return "";
}

std::string printerTextUtf8(std::string_view printerBytes) {
  std::string text;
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
