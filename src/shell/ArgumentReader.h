#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// How a reader words the two problems it finds itself; "{}" stands for the
// option. The main options speak English, the batch commands German.
struct ArgumentWording {
  std::string_view needsValue;
  std::string_view takesNoValue;
};
inline constexpr ArgumentWording englishArguments{"option {} needs a value", "option {} takes no value"};
inline constexpr ArgumentWording germanArguments{"{} braucht einen Wert", "{} hat keinen Wert"};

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

// The scale of a picture or window: a whole number from 1 to maxScale written
// in at most two digits; nothing for any other text.
inline constexpr int maxScale = 16;
std::optional<int> scaleArgument(const std::string& text);

}  // namespace lumaret
