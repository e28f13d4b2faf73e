#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace lumaret {

// The screen language: --language on the command line (the program and every
// batch command), otherwise the "language=" setting of the settings file,
// otherwise German. The locale alone never chooses it.

// The settings file: $XDG_CONFIG_HOME/lumaret/lumaret.conf, or
// ~/.config/lumaret/lumaret.conf where XDG_CONFIG_HOME is unset or not an
// absolute path; empty when neither is known.
std::filesystem::path settingsFile();

// The language the settings file names, if it names one the program has. The
// file holds "name=value" lines; blank lines and lines starting with "#" are
// comments, and settings of other names are left to others. A malformed line
// or a language the program does not have is named on `errors` and ignored;
// a missing file is no setting.
std::optional<std::string> configuredLanguage(const std::filesystem::path& file, std::ostream& errors);

// Takes "--language X" (or "--language=X") out of `arguments`, up to a "--"
// that ends the options, and returns X. Throws UsageError for a missing value
// or a language the program does not have.
std::optional<std::string> takeLanguageOption(std::vector<std::string>& arguments);

// Sets the screen language from the option or the settings file, and the
// messages' language from the option. Settings problems go to `errors`.
void chooseLanguage(const std::optional<std::string>& option, std::ostream& errors);

}  // namespace lumaret
