/*
 * Checks how the screen language is looked up, switched and chosen. The first case drives the
 * language and its catalogue, which are state shared by the whole process, so a guard object
 * resets them. The settings file and the command line are tested apart from that state:
 * configuredLanguage and takeLanguageOption return an optional language, where an empty one means
 * that this source makes no choice. Complaints about the settings file go to a stream that the
 * case passes in, while a bad option throws UsageError.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/ScreenText.h"
#include "shell/LanguageChoice.h"
#include "shell/Options.h"
#include "support/ProgramRun.h"

namespace lumaret {
namespace {

// Puts the screen language back to German when a case ends.
struct GermanAfterwards {
  // As a destructor this also runs when a failed ASSERT leaves the case early.
  ~GermanAfterwards() { setScreenLanguage("de"); }
};

TEST(ScreenText, GermanIsTheSourceTextEnglishTheCatalogueQpsMarksEveryText) {
  GermanAfterwards restore;
  // Holds only if earlier cases in this process left the language at German.
  EXPECT_EQ(screenLanguage(), "de");
  EXPECT_EQ(screenText("der Schattenprobe nach Foucault"), "der Schattenprobe nach Foucault");
  // German is given in code page 437, as the screen shows it.
  EXPECT_EQ(screenText("Menü"), "Men\x81");

  ASSERT_TRUE(setScreenLanguage("en"));
  EXPECT_EQ(screenLanguage(), "en");
  EXPECT_FALSE(screenLanguageIsGerman());
  EXPECT_EQ(screenText("der Schattenprobe nach Foucault"), "the Foucault knife-edge test");
  // A text the catalogue lacks stays German rather than vanish.
  EXPECT_EQ(screenText("Kein Eintrag für diesen Text"), "Kein Eintrag f\x81r diesen Text");

  ASSERT_TRUE(setScreenLanguage("qps"));
  EXPECT_EQ(screenText("Menü 1"), "[[Men\x81 1]]");

  // A refused name must leave the language in force alone: after "xx" it is still "qps", not
  // German.
  EXPECT_FALSE(setScreenLanguage("xx"));
  EXPECT_EQ(screenLanguage(), "qps");
  const std::vector<std::string> languages = screenLanguages();
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(languages[0], "de");
  EXPECT_NE(std::find(languages.begin(), languages.end(), "en"), languages.end());
}

TEST(LanguageChoice, SettingsFileLines) {
  struct Case {
    const char* content;
    std::optional<std::string> language;
    const char* complaint;  // a part of what standard error must say, or "" for nothing
  };
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"language=en\n", "en", ""},
      {"  language = en \r\n", "en", ""},
      {"# mine\n\nlanguage=de\n", "de", ""},
      {"printer=lp\nlanguage=en\n", "en", ""},  // other settings are not ours to judge
      {"language=en\nlanguage=de\n", "de", ""},
      {"language=fr\n", std::nullopt, ":1: language \"fr\" is not one of de, en"},
      {"language=\n", std::nullopt, ":1: language \"\" is not one of"},
      {"language=en\nenglish please\n", "en", ":2: \"english please\" is not a setting"},
      {"=en\n", std::nullopt, ":1: \"=en\" is not a setting"},
  };
  testing::TemporaryDirectory directory;
  for (const Case& c : cases) {
    const std::filesystem::path file = directory / "lumaret.conf";
    // The unnamed stream closes at the end of this statement, so the content is written before
    // configuredLanguage opens the file. Each round replaces the content of the last.
    std::ofstream(file, std::ios::binary) << c.content;
    std::ostringstream errors;
    EXPECT_EQ(configuredLanguage(file, errors), c.language) << c.content;
    if (*c.complaint) {
      EXPECT_NE(errors.str().find(file.string() + c.complaint), std::string::npos) << errors.str();
    } else {
      EXPECT_EQ(errors.str(), "") << c.content;
    }
  }
  // A missing file and an empty path both count as no setting and must stay silent.
  std::ostringstream errors;
  EXPECT_EQ(configuredLanguage(directory / "missing.conf", errors), std::nullopt);
  EXPECT_EQ(configuredLanguage({}, errors), std::nullopt);
  EXPECT_EQ(errors.str(), "");
}

TEST(LanguageChoice, SettingsFileFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the pointer from getenv. The optional keeps "unset" apart
  // from "set but empty", which decides between setenv and unsetenv at the end.
  const std::optional<std::string> keep = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(settingsFile(), "/cfg/lumaret/lumaret.conf");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative XDG_CONFIG_HOME is passed over in favour of .config under HOME, which can be
  // checked only where HOME is set.
  const char* home = std::getenv("HOME");
  if (home && *home) {
    EXPECT_EQ(settingsFile(), std::filesystem::path(home) / ".config/lumaret/lumaret.conf");
  }
  // Reached after a failed check too, since EXPECT does not leave the case; an ASSERT above would
  // skip it.
  if (keep) {
    ::setenv("XDG_CONFIG_HOME", keep->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(LanguageChoice, OptionIsTakenOutOfTheArguments) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> language;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {{}, std::nullopt, {}},
      {{"bericht", "a.dat"}, std::nullopt, {"bericht", "a.dat"}},
      {{"--language", "en", "--display", "headless"}, "en", {"--display", "headless"}},
      {{"bericht", "a.dat", "--language=de"}, "de", {"bericht", "a.dat"}},
      {{"--language", "de", "--language", "en"}, "en", {}},
      {{"bericht", "--", "--language", "en"}, std::nullopt, {"bericht", "--", "--language", "en"}},
  };
  for (const Case& c : cases) {
    // takeLanguageOption removes the option from the vector it is given, so each row is copied
    // first.
    std::vector<std::string> arguments = c.arguments;
    EXPECT_EQ(takeLanguageOption(arguments), c.language);
    EXPECT_EQ(arguments, c.rest);
  }
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--language"}, {"--language", "fr"}, {"--language=EN"}, {"--language="}}) {
    std::vector<std::string> arguments = refused;
    EXPECT_THROW(takeLanguageOption(arguments), UsageError) << refused.back();
  }
}

}  // namespace
}  // namespace lumaret
