/*
 * Splits a command's arguments into options, values and files, and checks the texts of some
 * values. readCommandWords drives the loop: next() hands out one argument, and the callback may
 * then call value() or noValue() on the same reader, which both refer to the option read last.
 * Refused text ends in a UsageError worded from the catalogue, except in wholeNumber, which
 * returns nothing and leaves the error to its caller.
 */
#include "shell/ArgumentReader.h"

#include "console/Clock.h"
#include "shell/Options.h"

namespace lumaret {

namespace {

std::string worded(const char* pattern, const std::string& option) {
  return substitute(tr(pattern), {option});
}

}  // namespace

// Holds a reference to `arguments`, so the vector must outlive the reader.
ArgumentReader::ArgumentReader(const std::vector<std::string>& arguments, std::size_t first,
                               ArgumentWording wording)
    : arguments_(arguments), index_(first), wording_(wording) {}

bool ArgumentReader::next(std::string& option) {
  if (index_ >= arguments_.size()) return false;
  option = arguments_[index_++];
  // Cleared on each call, or an untaken "=value" would pass to the next option.
  inlineValue_.reset();
  if (option.starts_with("--")) {
    // Splits at the first "=" only: "--a=b=c" gives "--a" and "b=c". An empty value after "="
    // still counts as given.
    if (const std::size_t equals = option.find('='); equals != std::string::npos) {
      inlineValue_ = option.substr(equals + 1);
      option.resize(equals);
    }
  }
  return true;
}

std::string ArgumentReader::value(const std::string& option) {
  if (inlineValue_) return *inlineValue_;
  if (index_ >= arguments_.size()) throw UsageError(worded(wording_.needsValue, option));
  // Taken whatever it looks like, even with a leading "-".
  return arguments_[index_++];
}

void ArgumentReader::noValue(const std::string& option) const {
  if (inlineValue_) throw UsageError(worded(wording_.takesNoValue, option));
}

std::vector<std::string> ArgumentReader::rest() {
  std::vector<std::string> rest(arguments_.begin() + static_cast<std::ptrdiff_t>(index_), arguments_.end());
  index_ = arguments_.size();
  return rest;
}

CommandWords readCommandWords(const std::vector<std::string>& arguments,
                              const std::function<void(ArgumentReader& reader, const std::string& option)>& option) {
  CommandWords words;
  ArgumentReader reader(arguments, 1, argumentWording);
  std::string argument;
  while (reader.next(argument)) {
    if (argument == "--help" || argument == "-h") {
      words.help = true;
    } else if (argument == "--") {
      for (std::string& file : reader.rest()) words.files.push_back(std::move(file));
    } else if (!argument.starts_with("-") || argument == "-") {
      words.files.push_back(argument);
    } else {
      option(reader, argument);
    }
  }
  return words;
}

std::optional<long long> wholeNumber(std::string_view text, long long low, long long high) {
  constexpr std::size_t maxDigits = 18;  // every such number fits a long long
  // The length is checked before the loop so that `value` can't overflow; leading zeros count
  // towards it.
  if (text.empty() || text.size() > maxDigits || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  long long value = 0;
  for (char digit : text) value = value * 10 + (digit - '0');
  if (value < low || value > high) return std::nullopt;
  return value;
}

int scaleArgument(const std::string& text, ArgumentWording wording) {
  constexpr int maxScale = 16;
  const std::optional<long long> scale = wholeNumber(text, 1, maxScale);
  if (!scale) throw UsageError(worded(wording.badScale, text));
  return static_cast<int>(*scale);
}

std::string clockArgument(const std::string& text, ArgumentWording wording) {
  if (!parseClockReading(text)) throw UsageError(worded(wording.badClock, text));
  return text;
}

}  // namespace lumaret
