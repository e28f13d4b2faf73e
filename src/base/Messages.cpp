#include "base/Messages.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/ScreenCatalogue.h"

// The installed catalogues, as the build configures them.
#ifndef LUMARET_LOCALE_DIR
#define LUMARET_LOCALE_DIR "/usr/share/locale"
#endif

namespace lumaret {

namespace {

constexpr const char* textDomain = "lumaret";

// Set by chooseMessagesLanguage("en"): the English key is the message.
bool englishChosen = false;

#ifdef __EMSCRIPTEN__
// The web page has no catalogue files for gettext: its messages are the ones
// the build compiled into the program (place "%" of the catalogue table), in
// the language chosen, German unless another is.
std::string webMessagesLanguage = "de";

const char* compiledMessage(const char* english) {
  static std::string tableLanguage;
  static std::unordered_map<std::string_view, const char*> table;
  if (tableLanguage != webMessagesLanguage) {
    tableLanguage = webMessagesLanguage;
    table.clear();
    for (std::size_t index = 0; index < screenCatalogueCount; ++index) {
      const ScreenCatalogue& catalogue = screenCatalogues[index];
      if (catalogue.language != webMessagesLanguage) continue;
      for (std::size_t entry = 0; entry < catalogue.count; ++entry) {
        if (std::string_view(catalogue.context(entry)) == "%") {
          table.emplace(catalogue.german(entry), catalogue.text(entry));
        }
      }
    }
  }
  const auto found = table.find(english);
  return found == table.end() ? english : found->second;
}
#endif

// The catalogue in the build tree (locale/ beside the program) or under the
// install prefix (../share/locale); the configured directory otherwise.
std::string catalogueDirectory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path directory = program.parent_path();
    for (const std::filesystem::path& candidate :
         {directory / "locale", directory.parent_path() / "share" / "locale"}) {
      if (std::filesystem::exists(candidate / "de" / "LC_MESSAGES" / "lumaret.mo", error)) {
        return candidate.string();
      }
    }
  }
  return LUMARET_LOCALE_DIR;
}

// The locale the messages follow, as POSIX orders the variables.
std::string messagesLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "";
}

// True for a name of the C locale, in ASCII or in UTF-8: its messages are the
// untranslated ones.
bool untranslatedLocale(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return true;
  for (const std::string_view utf8 : {"C.UTF-8", "C.utf8", "C.UTF8", "C.utf-8"}) {
    if (name == utf8) return true;
  }
  return false;
}

}  // namespace

void initialiseMessages() {
  // Under a C locale every message is the untranslated one, LC_MESSAGES set
  // or not, unless LANGUAGE names a language (gettext honours it under any
  // locale but plain C): the start then spares loading C.UTF-8's files and
  // the character set aliases. chooseMessagesLanguage sets it where needed.
  const char* language = std::getenv("LANGUAGE");
  if (untranslatedLocale(messagesLocale()) && !(language && *language)) return;
  // Only the messages follow the locale: numbers, character classes and the
  // program's own texts stay as they are.
  if (!std::setlocale(LC_MESSAGES, "")) {
    // A German locale that is not installed still gives German messages:
    // gettext honours LANGUAGE under any locale but plain C.
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    if (messagesLocale().starts_with("de") && !(language && *language)) {
      ::setenv("LANGUAGE", "de", 1);
    }
  }
}

void chooseMessagesLanguage(std::string_view language) {
  englishChosen = language == "en";
#ifdef __EMSCRIPTEN__
  webMessagesLanguage = language;
#endif
  if (englishChosen) return;
  // gettext honours LANGUAGE under any locale but plain C.
  const char* current = std::setlocale(LC_MESSAGES, nullptr);
  if (!current || std::string_view(current) == "C" || std::string_view(current) == "POSIX") {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  ::setenv("LANGUAGE", std::string(language).c_str(), 1);
}

const char* tr(const char* english) {
#ifdef __EMSCRIPTEN__
  return englishChosen ? english : compiledMessage(english);
#else
  if (englishChosen) return english;
  // The catalogue is looked for at the first message: a run that shows none
  // (the version line, a screen session that ends quietly) spares the search.
  static const bool bound = [] {
    bindtextdomain(textDomain, catalogueDirectory().c_str());
    bind_textdomain_codeset(textDomain, "UTF-8");
    return true;
  }();
  (void)bound;
  return dgettext(textDomain, english);
#endif
}

namespace {

// Echoed input ("%s" between double quotes: what the user typed) longer than
// this many bytes is cut, at a character's start, and ends in "…".
constexpr std::size_t maxEchoedBytes = 60;

std::string_view echoed(std::string_view input, bool& cut) {
  cut = input.size() > maxEchoedBytes;
  if (!cut) return input;
  std::size_t end = maxEchoedBytes;
  while (end > 0 && (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80) --end;
  return input.substr(0, end);
}

}  // namespace

std::string substitute(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string result;
  auto value = values.begin();
  std::size_t start = 0;
  for (std::size_t at = text.find("%s"); at != std::string_view::npos; at = text.find("%s", start)) {
    result.append(text.substr(start, at - start));
    const bool quoted = at > 0 && text[at - 1] == '"' && at + 2 < text.size() && text[at + 2] == '"';
    if (value != values.end() && quoted) {
      bool cut = false;
      result.append(echoed(*value++, cut));
      if (cut) result.append("…");
    } else if (value != values.end()) {
      result.append(*value++);
    } else {
      result.append("%s");
    }
    start = at + 2;
  }
  result.append(text.substr(start));
  return result;
}

}  // namespace lumaret
