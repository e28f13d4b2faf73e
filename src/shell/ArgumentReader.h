#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Messages.h"

namespace lumaret {

// How the argument reading words the problems it finds itself: catalogue
// texts, given in the locale's language (base/Messages.h); "%s" stands for the
// option or the text refused.
struct ArgumentWording {
  const char* needsValue;
  const char* takesNoValue;
  const char* badScale;
  const char* badClock;
};
inline constexpr ArgumentWording argumentWording{
    trLater("option %s needs a value"), trLater("option %s takes no value"),
    trLater("--scale must be a whole number from 1 to 16, not \"%s\""),
    trLater("--clock must be \"YYYY-MM-DD hh:mm:ss\", not \"%s\"")};

// Walks command-line arguments: an option's value is the next argument, or
// follows "=" in a long option ("--scale=3"). Throws UsageError.
class ArgumentReader {
 public:
  // Reads `arguments` from index `first` on.
  ArgumentReader(const std::vector<std::string>& arguments, std::size_t first, ArgumentWording wording);

  // The next argument into `option`, without an "=value" part; false at the end.
  bool next(std::string& option);
  // The value of the option just read.
  std::string value(const std::string& option);
  // Refuses an "=value" on the option just read.
  void noValue(const std::string& option) const;
  // Every argument not read yet; the reader is then at the end.
  std::vector<std::string> rest();

 private:
  const std::vector<std::string>& arguments_;
  std::size_t index_;
  ArgumentWording wording_;
  std::optional<std::string> inlineValue_;
};

// What a command's arguments hold besides its options.
struct CommandWords {
  bool help = false;                // "--help" or "-h" was given
  std::vector<std::string> files;   // in the order given
};

// Walks a batch command's arguments from index 1 (index 0 is its name):
// "--help" and "-h" ask for its help, an argument without a leading "-" (or
// "-" alone) is a file, and "--" makes every argument after it a file. Every
// other option goes to `option` with the reader, which takes its value or
// throws UsageError for an option the command does not know.
CommandWords readCommandWords(const std::vector<std::string>& arguments,
                              const std::function<void(ArgumentReader& reader, const std::string& option)>& option);

// A whole number from `low` to `high` written in decimal digits alone (no sign,
// no blanks, at most 18 digits); nothing for any other text.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high);

// The value of --scale, for a picture or the window: a whole number from 1 to
// 16 in at most two digits. Throws UsageError for any other text.
int scaleArgument(const std::string& text, ArgumentWording wording);

// The value of --clock, a fixed "YYYY-MM-DD hh:mm:ss" for the report headers,
// unchanged. Throws UsageError for a text that is not such a time.
std::string clockArgument(const std::string& text, ArgumentWording wording);

}  // namespace lumaret
