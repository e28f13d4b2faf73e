/*
 * Translates the texts of screens and paper documents from their German wording into the one
 * active language. setScreenLanguage fills a table in memory from the compiled catalogue, and the
 * lookups then search it with context and German text joined into one key. Screen and document
 * texts share the table, kept apart by the "#" that starts a document's context. A text that is
 * not found falls back to its German wording. The state is one object without a lock, so the
 * language has to be set before threads look texts up.
 */
#include "base/ScreenText.h"

#include <string>
#include <unordered_map>

#include "base/Cp437.h"
#include "base/ScreenCatalogue.h"

namespace lumaret {
namespace {

constexpr std::string_view german = "de";
constexpr std::string_view pseudoLanguage = "qps";

// The context and the German text, as one key.
std::string keyOf(std::string_view context, std::string_view germanText) {
  std::string key(context);
  key += '\x04';  // the separator gettext puts between context and msgid
  key += germanText;
  return key;
}

struct ActiveLanguage {
  std::string name{german};
  // Stays empty for German and the pseudo-language, so their lookups build no key.
  std::unordered_map<std::string, std::string> texts;
};

ActiveLanguage& active() {
  static ActiveLanguage language;
  return language;
}

}  // namespace

std::vector<std::string> screenLanguages() {
  std::vector<std::string> languages{std::string(german)};
  for (std::size_t index = 0; index < screenCatalogueCount; ++index) {
    if (screenCatalogues[index].language != german) languages.emplace_back(screenCatalogues[index].language);
  }
  return languages;
}

bool setScreenLanguage(std::string_view language) {
  ActiveLanguage& current = active();
  if (language == german || language == pseudoLanguage) {
    current.name = language;
    current.texts.clear();
    return true;
  }
  for (std::size_t index = 0; index < screenCatalogueCount; ++index) {
    const ScreenCatalogue& catalogue = screenCatalogues[index];
    if (catalogue.language != language) continue;
    current.name = language;
    current.texts.clear();
    for (std::size_t entry = 0; entry < catalogue.count; ++entry) {
      // Of entries with the same context and German text the first one stays, as emplace does not
      // overwrite.
      current.texts.emplace(keyOf(catalogue.context(entry), catalogue.german(entry)), catalogue.text(entry));
    }
    return true;
  }
  return false;
}

bool isYesKey(std::string_view key) {
  if (key == "J" || key == "j") return true;
  // The pseudo-language is not German either, so Y says yes there too.
  return !screenLanguageIsGerman() && (key == "Y" || key == "y");
}

std::string documentText(std::string_view germanText) { return documentTextIn("", germanText); }

std::string documentTextIn(std::string_view context, std::string_view germanText) {
  const ActiveLanguage& current = active();
  if (current.name == pseudoLanguage) return "[[" + std::string(germanText) + "]]";
  if (!current.texts.empty()) {
    // With an empty context the place is "#", which keeps the entry apart from a screen text of
    // the same German words.
    const auto found = current.texts.find(keyOf("#" + std::string(context), germanText));
    if (found != current.texts.end()) return found->second;
  }
  return std::string(germanText);
}

const std::string& screenLanguage() { return active().name; }

bool screenLanguageIsGerman() { return active().name == german; }

std::string screenText(std::string_view germanText) { return screenTextIn("", germanText); }

std::string screenTextIn(std::string_view context, std::string_view germanText) {
  const ActiveLanguage& current = active();
  if (current.name == pseudoLanguage) return "[[" + cp437(germanText) + "]]";
  if (!current.texts.empty()) {
    const auto found = current.texts.find(keyOf(context, germanText));
    if (found != current.texts.end()) return found->second;
  }
  return cp437(germanText);
}

}  // namespace lumaret
