/*
 * Decides the screen language from the command line or the settings file. takeLanguageOption
 * removes the option from the arguments and hands its value to chooseLanguage, which reads the
 * settings file only if there was no option. The two sources treat mistakes differently: a wrong
 * option throws UsageError, while a wrong line in the file is reported and skipped so that the
 * program still starts.
 */
#include "shell/LanguageChoice.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "base/Messages.h"
#include "base/ScreenText.h"
#include "shell/Options.h"

namespace lumaret {
namespace {

constexpr std::string_view languageOption = "--language";
constexpr std::string_view languageSetting = "language";

bool known(const std::string& language) {
  const std::vector<std::string> languages = screenLanguages();
  return std::find(languages.begin(), languages.end(), language) != languages.end();
}

std::string languageList() {
  std::string list;
  for (const std::string& language : screenLanguages()) list += (list.empty() ? "" : ", ") + language;
  return list;
}

// The carriage return is stripped too, so a settings file with Windows line ends gives "en" and
// not "en\r". The early return is needed because a text of blanks alone has no first character to
// cut from.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::filesystem::path settingsFile() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
  if (configHome && *configHome == '/') return std::filesystem::path(configHome) / "lumaret" / "lumaret.conf";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".config" / "lumaret" / "lumaret.conf";
  return {};
}

std::optional<std::string> configuredLanguage(const std::filesystem::path& file, std::ostream& errors) {
  if (file.empty()) return std::nullopt;
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::optional<std::string> language;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string setting = trimmed(line);
    if (setting.empty() || setting.starts_with('#')) continue;
    // Splits at the first equals sign, with blanks allowed around it: " language = en " gives the
    // name "language" and the value "en". Any further equals sign belongs to the value.
    const std::size_t equals = setting.find('=');
    const std::string where = file.string() + ":" + std::to_string(number);
    if (equals == std::string::npos || trimmed(setting.substr(0, equals)).empty()) {
      errors << substitute(tr("lumaret: %s: \"%s\" is not a setting of the form name=value, ignored"),
                           {where, setting})
             << '\n';
      continue;
    }
    // Silent on purpose of the format: other names are valid settings, so only malformed lines
    // above are reported.
    if (trimmed(setting.substr(0, equals)) != languageSetting) continue;
    const std::string value = trimmed(setting.substr(equals + 1));
    if (!known(value)) {
      errors << substitute(tr("lumaret: %s: language \"%s\" is not one of %s, ignored"),
                           {where, value, languageList()})
             << '\n';
      continue;
    }
    // The last valid line wins, and an invalid one after it leaves the earlier choice standing.
    language = value;
  }
  return language;
}

std::optional<std::string> takeLanguageOption(std::vector<std::string>& arguments) {
  std::optional<std::string> language;
  // The index advances only past arguments that stay. After an erase the next argument has moved
  // to the same index, so advancing there would skip it.
  for (std::size_t index = 0; index < arguments.size();) {
    const std::string& argument = arguments[index];
    if (argument == "--") break;
    std::size_t taken = 0;
    std::string value;
    if (argument == languageOption) {
      if (index + 1 >= arguments.size()) {
        throw UsageError(substitute(tr("option %s needs a value"), {std::string(languageOption)}));
      }
      value = arguments[index + 1];
      taken = 2;
    } else if (argument.starts_with(std::string(languageOption) + "=")) {
      // Skips the name and its equals sign: the name has 10 characters, so "--language=en" is cut
      // at 11 and leaves "en".
      value = argument.substr(languageOption.size() + 1);
      taken = 1;
    } else {
      ++index;
      continue;
    }
    // The test pseudo-language is accepted here, where only the tests give it.
    if (!known(value) && value != "qps") {
      throw UsageError(substitute(tr("--language must be one of %s, not \"%s\""), {languageList(), value}));
    }
    // A repeated option is taken out as well, and the last value counts. The value is a copy, so
    // it outlives the erase below, which invalidates the reference to the argument.
    language = value;
    arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(index),
                    arguments.begin() + static_cast<std::ptrdiff_t>(index + taken));
  }
  return language;
}

void chooseLanguage(const std::optional<std::string>& option, std::ostream& errors) {
  if (option) {
    setScreenLanguage(*option);
    chooseMessagesLanguage(*option);
    return;
  }
  // Only the screen language is set here; the messages keep the language they already have.
  if (const std::optional<std::string> configured = configuredLanguage(settingsFile(), errors)) {
    setScreenLanguage(*configured);
  }
}

}  // namespace lumaret
