#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// How the argument reading words the problems it finds itself; "{}" stands
// for the option or the text refused. The main options speak English, the
// batch commands German.
struct ArgumentWording {
  std::string_view needsValue;
  std::string_view takesNoValue;
  std::string_view badScale;
  std::string_view badClock;
};
inline constexpr ArgumentWording englishArguments{
    "option {} needs a value", "option {} takes no value",
    "--scale must be a whole number from 1 to 16, not \"{}\"",
    "--clock must be \"YYYY-MM-DD hh:mm:ss\", not \"{}\""};
inline constexpr ArgumentWording germanArguments{
    "{} braucht einen Wert", "{} hat keinen Wert",
    "--scale braucht eine ganze Zahl von 1 bis 16, nicht \"{}\"",
    "--clock braucht \"JJJJ-MM-TT hh:mm:ss\", nicht \"{}\""};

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

// The value of --scale, for a picture or the window: a whole number from 1 to
// 16 in at most two digits. Throws UsageError for any other text.
int scaleArgument(const std::string& text, ArgumentWording wording);

// The value of --clock, a fixed "YYYY-MM-DD hh:mm:ss" for the report headers,
// unchanged. Throws UsageError for a text that is not such a time.
std::string clockArgument(const std::string& text, ArgumentWording wording);

}  // namespace lumaret
