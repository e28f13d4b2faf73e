/*
 * Checks the command line from its parts up to the running program. The first cases call
 * parseOptions, ArgumentReader, wholeNumber and loadKeyScript directly and expect a UsageError or
 * an empty result for bad input. The later ones start the program through runProgram and look at
 * its exit status, output and screens. Many messages are compared in full, so a change of wording
 * has to be made here as well. The last case needs no fixed list of options: it compares two parts
 * of the help text with each other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/ArgumentReader.h"
#include "shell/Options.h"
#include "support/ProgramRun.h"

namespace lumaret {
namespace {

// Need not exist: the expected paths are just this prefix with the relative argument appended, as
// in "/start/here/k.txt".
const std::filesystem::path start = "/start/here";

Options parse(const std::vector<std::string>& arguments) { return parseOptions(arguments, start); }

TEST(Options, DefaultsAndAbsolutePaths) {
  const Options none = parse({});
  EXPECT_EQ(none.display, DisplayKind::automatic);
  EXPECT_FALSE(none.keysFile);
  // The default printer file is made absolute in the same way as a path given by the user.
  EXPECT_EQ(none.printerTarget, "/start/here/drucker.txt");
  EXPECT_TRUE(none.screensDirectory.empty());
  EXPECT_TRUE(none.clock.empty());
  EXPECT_EQ(none.scale, 2);

  const Options all = parse({"--display", "headless", "--keys", "k.txt", "--screens", "out",
                             "--printer", "lpt.txt", "--drive", "c=/mnt/c", "--drive", "D=rel",
                             "--clock", "2026-12-24 18:30:00", "--scale", "3"});
  EXPECT_EQ(all.display, DisplayKind::headless);
  EXPECT_EQ(all.keysFile, "/start/here/k.txt");
  EXPECT_EQ(all.screensDirectory, "/start/here/out");
  EXPECT_EQ(all.printerTarget, "/start/here/lpt.txt");
  ASSERT_EQ(all.drives.size(), 2u);
  // Drive letters are stored in upper case, so "c=/mnt/c" is found under 'C'. A second --drive
  // adds to the map instead of replacing the first.
  EXPECT_EQ(all.drives.at('C'), "/mnt/c");
  EXPECT_EQ(all.drives.at('D'), "/start/here/rel");
  EXPECT_EQ(all.clock, "2026-12-24 18:30:00");
  EXPECT_EQ(all.scale, 3);

  EXPECT_EQ(parse({"--display=window"}).display, DisplayKind::window);
  EXPECT_EQ(parse({"--display", "terminal"}).display, DisplayKind::terminal);
  // "-" and a value starting with "|" are not file names and must come through unchanged, without
  // the start directory in front.
  EXPECT_EQ(parse({"--keys", "-"}).keysFile, "-");
  EXPECT_EQ(parse({"--printer", "|lp -o raw"}).printerTarget, "|lp -o raw");
  EXPECT_EQ(parse({"--printer", "/dev/lp0"}).printerTarget, "/dev/lp0");
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

TEST(Options, UsageErrorsNameTheProblem) {
  // The rows for --scale sit just outside both bounds, 0 and 17, and "2x" shows that leading
  // digits are not enough. 30 February has the right form but is no day of the calendar.
  // "--display headless" is a valid value by itself and fails only because --keys is absent.
  const struct {
    std::vector<std::string> arguments;
    // Compared whole, including the shortened echo. In the last row 59 nines and the two-byte "ä"
    // make 61 bytes; a cut at 60 would split the "ä", so it falls back to 59 and the "…" follows
    // the nines.
    std::string message;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"file.dat"}, "unexpected argument \"file.dat\""},
      {{"--display"}, "option --display needs a value"},
      {{"--display", "vga"}, "--display must be window, terminal or headless, not \"vga\""},
      {{"--display", "headless"}, "--display headless needs --keys"},
      {{"--scale", "0"}, "--scale must be a whole number from 1 to 16, not \"0\""},
      {{"--scale", "2x"}, "--scale must be a whole number from 1 to 16, not \"2x\""},
      {{"--scale", "17"}, "--scale must be a whole number from 1 to 16, not \"17\""},
      {{"--drive", "CC=/x"}, "--drive must be X=DIR with a drive letter X, not \"CC=/x\""},
      {{"--drive", "1=/x"}, "--drive must be X=DIR with a drive letter X, not \"1=/x\""},
      {{"--drive", "C="}, "--drive must be X=DIR with a drive letter X, not \"C=\""},
      {{"--clock", "2026-02-30 10:00:00"},
       "--clock must be \"YYYY-MM-DD hh:mm:ss\", not \"2026-02-30 10:00:00\""},
      {{"--clock", "24.12.2026"}, "--clock must be \"YYYY-MM-DD hh:mm:ss\", not \"24.12.2026\""},
      {{"--printer", ""}, "--printer needs a file or |COMMAND"},
      {{"--keys", ""}, "--keys needs a file name or -"},
      {{"--version=1"}, "option --version takes no value"},
      // Echoed input is cut to 60 bytes, at a character's start.
      {{"--clock", std::string(5000, '7')},
       "--clock must be \"YYYY-MM-DD hh:mm:ss\", not \"777777777777777777777777777777777777777777777777777777777777…\""},
      {{"--scale", std::string(59, '9') + "ä"}, "--scale must be a whole number from 1 to 16, not \"" +
                                                   std::string(59, '9') + "…\""},
  };
  for (const auto& c : cases) {
    // A call that throws nothing runs on into ADD_FAILURE, which records the failure and lets the
    // remaining rows run. An exception of another type is not caught here and fails the case.
    try {
      parse(c.arguments);
      ADD_FAILURE() << "no error for " << c.arguments.front();
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// The reader the batch commands share: the same splitting of "--x=value",
// worded in German, and the arguments after "--" taken whole.
TEST(ArgumentReader, WordingAndTheArgumentsAfterTheEnd) {
  const std::vector<std::string> arguments = {"bild", "--scale=3", "-o", "a.png", "--", "--c1", "-"};
  // Reading starts at index 1, behind the command word "bild".
  ArgumentReader reader(arguments, 1, argumentWording);
  std::string option;
  ASSERT_TRUE(reader.next(option));
  EXPECT_EQ(option, "--scale");
  // value gives the part after "=" here and the following argument for "-o" below, so the caller
  // need not know which form was used.
  EXPECT_EQ(scaleArgument(reader.value(option), argumentWording), 3);
  ASSERT_TRUE(reader.next(option));
  EXPECT_EQ(reader.value(option), "a.png");
  ASSERT_TRUE(reader.next(option));
  EXPECT_EQ(option, "--");
  // "--c1" looks like an option but is handed over as plain text after "--". Once rest has taken
  // the remainder, next finds nothing more.
  EXPECT_EQ(reader.rest(), (std::vector<std::string>{"--c1", "-"}));
  EXPECT_FALSE(reader.next(option));

  // Gives the message raised while reading the first option, or "" if there was none, so that an
  // error that fails to appear shows as a mismatch. The call of next stands outside the try: an
  // exception from there is not mistaken for the expected one.
  const auto problem = [](const std::vector<std::string>& words, auto read) -> std::string {
    ArgumentReader wordsReader(words, 0, argumentWording);
    std::string first;
    wordsReader.next(first);
    try {
      read(wordsReader, first);
    } catch (const UsageError& error) {
      return error.what();
    }
    return "";
  };
  EXPECT_EQ(problem({"--c1"}, [](ArgumentReader& r, const std::string& o) { r.value(o); }),
            "option --c1 needs a value");
  EXPECT_EQ(problem({"--roh=1"}, [](ArgumentReader& r, const std::string& o) { r.noValue(o); }),
            "option --roh takes no value");
  EXPECT_EQ(problem({"--scale", "17"},
                    [](ArgumentReader& r, const std::string& o) { scaleArgument(r.value(o), argumentWording); }),
            "--scale must be a whole number from 1 to 16, not \"17\"");
  EXPECT_EQ(problem({"--clock", "gestern"},
                    [](ArgumentReader& r, const std::string& o) { clockArgument(r.value(o), argumentWording); }),
            "--clock must be \"YYYY-MM-DD hh:mm:ss\", not \"gestern\"");
}

// The one reader of whole-number values (--scale, --printer-timeout, --zonen,
// --ziehungen, --seed, --jobs): digits alone, within the bounds.
TEST(ArgumentReader, WholeNumbersAreDigitsWithinTheirBounds) {
  // Both bounds are inclusive. "016" is read as decimal 16, not as octal. "-3" is refused although
  // it lies within -5 to 16, because a sign is not a digit. The largest accepted number here has
  // 18 digits.
  const struct {
    const char* text;
    long long low;
    long long high;
    std::optional<long long> expected;
  } cases[] = {
      {"1", 1, 16, 1},       {"16", 1, 16, 16},     {"016", 1, 16, 16},  {"0", 1, 16, std::nullopt},
      {"17", 1, 16, std::nullopt}, {"", 1, 16, std::nullopt},   {" 3", 1, 16, std::nullopt},
      {"+3", 1, 16, std::nullopt}, {"-3", -5, 16, std::nullopt}, {"3.0", 1, 16, std::nullopt},
      {"0", 0, 5, 0},        {"999999999999999999", 0, 999'999'999'999'999'999, 999'999'999'999'999'999},
      {"1000000000000000000", 0, 999'999'999'999'999'999, std::nullopt},  // 19 digits
  };
  for (const auto& c : cases) {
    // The quotes make an empty text or a leading space visible in the failure message.
    EXPECT_EQ(wholeNumber(c.text, c.low, c.high), c.expected) << '"' << c.text << '"';
  }
}

TEST(Options, KeyScriptFileErrorsAreUsageErrors) {
  EXPECT_THROW(loadKeyScript("/nonexistent/keys.txt"), UsageError);
  // The root directory exists, so this covers a path that is there but is no readable script.
  EXPECT_THROW(loadKeyScript("/"), UsageError);
}

using testing::ProgramInput;
using testing::runProgram;

TEST(Options, TheProgramExitsWithStatus2OnAUsageErrorAndStartsNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--scale", "x"},
      {"--keys", "/nonexistent/keys.txt"},
      {"--clock", "yesterday"},
  };
  for (const auto& arguments : cases) {
    const testing::ProgramRun run = runProgram({.keys = "q", .args = arguments});
    EXPECT_EQ(run.exitStatus, 2) << run.describe();
    // No screen dump means that the error came before anything was shown.
    EXPECT_TRUE(run.screens.empty());
    EXPECT_TRUE(run.standardError.starts_with("lumaret: ")) << run.standardError;
    // Exactly one line end: the error is a single line without usage text after it.
    EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1)
        << run.standardError;
  }
  // Columns count from 1: "a" and "b" take the first two, so "{NOPE}" begins at column 3.
  const testing::ProgramRun badScript = runProgram({.keys = "ab{NOPE}"});
  EXPECT_EQ(badScript.exitStatus, 2);
  EXPECT_NE(badScript.standardError.find("line 1, column 3: unknown key {NOPE}"),
            std::string::npos)
      << badScript.standardError;
}

TEST(Options, HelpAndVersion) {
  const testing::ProgramRun version = runProgram({.args = {"--version"}});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.standardOutput, "Lumaret 7.42\n");
  EXPECT_TRUE(version.screens.empty());
  const testing::ProgramRun help = runProgram({.args = {"--help"}});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.standardOutput.starts_with("Usage: lumaret [--display"));
}

// The usage lines at the top of the help name every option its list
// explains, and no other, in both languages.
TEST(Options, TheUsageLinesNameEveryOptionOfTheList) {
  // Stops at the first character that is neither a lower-case letter nor a hyphen, so "[--display"
  // gives "--display". An option with a digit in its name would be cut short.
  const std::regex named("--[a-z][a-z-]*");
  const auto optionsIn = [&](const std::string& text) {
    std::set<std::string> options;
    // The iterator points into the text, so each match is copied into the set while the caller's
    // temporary string is still alive.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
      options.insert(it->str());
    }
    return options;
  };
  for (const char* language : {"en", "de"}) {
    const testing::ProgramRun help = runProgram({.args = {"--help", "--language", language}});
    ASSERT_EQ(help.exitStatus, 0) << language;
    const std::string& text = help.standardOutput;
    const std::size_t listStart = text.find("\n\n");
    // Has to stop the case: with npos the listStart + 2 below would wrap round to 1.
    ASSERT_NE(listStart, std::string::npos) << text;
    const std::set<std::string> usage = optionsIn(text.substr(0, listStart));
    // The list: its lines that begin with an option, up to the next blank line.
    std::set<std::string> listed;
    // With blank lines at 100 and 400 this takes 298 characters from 102. If no second blank line
    // follows, the length is huge and substr stops at the end of the text.
    std::istringstream list(text.substr(listStart + 2, text.find("\n\n", listStart + 2) - listStart - 2));
    for (std::string line; std::getline(list, line);) {
      // In "  --keys FILE" the space after the name is at 8, so 6 characters from 2 give "--keys".
      // Continuation lines do not begin this way and are skipped.
      if (line.starts_with("  --")) listed.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    // Two empty sets would be equal, so this keeps the comparison from passing when the layout
    // changes and nothing is found.
    EXPECT_GT(listed.size(), 10u) << language << ":\n" << text;
    EXPECT_EQ(usage, listed) << language << ":\n" << text;
  }
}

}  // namespace
}  // namespace lumaret
