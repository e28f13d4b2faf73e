// Messages and the batch commands' text under a locale whose character set is
// not UTF-8 (de_DE.ISO-8859-1, generated into a scratch folder with localedef
// where the machine lacks it): written in that set, with what it lacks
// transliterated; the machine formats (CSV, JSON, the printer's raw bytes)
// byte for byte those of a UTF-8 locale.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/batch_support.h"
#include "support/command_support.h"

namespace lumaret::testing {
namespace {

// Sets an environment variable while it lives.
class Variable {
 public:
  Variable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~Variable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(MessagesEncoding, FollowTheLocalesCharacterSetAndLeaveMachineFormatsAlone) {
  TemporaryDirectory directory{"lumaret-encoding"};
  const std::filesystem::path locales = directory / "locales";
  std::filesystem::create_directory(locales);
  runCommand({"localedef", "-i", "de_DE", "-f", "ISO-8859-1", (locales / "de_DE.ISO-8859-1").string()});
  if (!std::filesystem::exists(locales / "de_DE.ISO-8859-1" / "LC_CTYPE")) {
    GTEST_SKIP() << "localedef cannot make de_DE.ISO-8859-1 here";
  }
  {
    std::ofstream(directory / "S150F8.dat", std::ios::binary) << sampleBytes("S150F8");
  }
  const Variable path("LOCPATH", locales.string());
  const auto run = [&](const char* locale, const std::vector<std::string>& arguments) {
    const MessagesLocale language(locale);
    const Variable characters("LC_CTYPE", locale);
    return runBatch(arguments, directory.path());
  };

  const std::string longClock(100, '9');
  const struct {
    std::vector<std::string> arguments;
    bool onStandardError;
    std::string latin1;  // a part of it, in ISO-8859-1
  } texts[] = {
      {{"bericht", "--roh", "--breit", "S150F8.dat"}, true, "--roh und --breit schlie\xDF" "en sich aus"},
      // "≤" is not in the set: transliterated.
      {{"maske", "--oeffnung", "0", "--brennweite", "1000", "--zonen", "3"}, true,
       "\xD6" "ffnung nicht sinnvoll: 0 (0 < D <= 1000 mm)"},
      // The "…" of echoed input cut short, likewise.
      {{"--clock", longClock}, true, "999..."},
      {{"uebersicht", "S150F8.dat"}, false, "nach 3. Retusche, 19\xB0" "C"},
      {{"--help"}, false, "mit \xC4" "nderungen"},
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.arguments.front());
    const BatchRun latin = run("de_DE.ISO-8859-1", text.arguments);
    const std::string& shown = text.onStandardError ? latin.standardError : latin.standardOutput;
    EXPECT_NE(shown.find(text.latin1), std::string::npos) << shown;
    // The same text under a UTF-8 locale keeps its UTF-8 bytes.
    const BatchRun utf8 = run("de_DE.UTF-8", text.arguments);
    EXPECT_EQ(latin.exitStatus, utf8.exitStatus);
    const std::string& unchanged = text.onStandardError ? utf8.standardError : utf8.standardOutput;
    EXPECT_EQ(unchanged.find(text.latin1), std::string::npos) << unchanged;
  }

  for (const std::vector<std::string>& machine : std::vector<std::vector<std::string>>{
           {"uebersicht", "--format", "csv", "S150F8.dat"},
           {"uebersicht", "--format", "json", "S150F8.dat"},
           {"bericht", "--roh", "--clock", "2026-12-24 18:30:00", "S150F8.dat"}}) {
    SCOPED_TRACE(machine[2]);
    const BatchRun latin = run("de_DE.ISO-8859-1", machine);
    EXPECT_EQ(latin.exitStatus, 0) << latin.standardError;
    EXPECT_EQ(latin.standardOutput, run("de_DE.UTF-8", machine).standardOutput);
  }
}

}  // namespace
}  // namespace lumaret::testing
