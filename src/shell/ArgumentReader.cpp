#include "shell/ArgumentReader.h"

#include "console/Clock.h"
#include "shell/Options.h"

namespace lumaret {

namespace {

std::string worded(const char* pattern, const std::string& option) {
  return substitute(tr(pattern), {option});
}

}  // namespace

ArgumentReader::ArgumentReader(const std::vector<std::string>& arguments, std::size_t first,
                               ArgumentWording wording)
    : arguments_(arguments), index_(first), wording_(wording) {}

bool ArgumentReader::next(std::string& option) {
  if (index_ >= arguments_.size()) return false;
  option = arguments_[index_++];
  inlineValue_.reset();
  if (option.starts_with("--")) {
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

int scaleArgument(const std::string& text, ArgumentWording wording) {
  constexpr int maxScale = 16;
  const bool digits = !text.empty() && text.size() <= 2 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const int scale = digits ? std::stoi(text) : 0;
  if (scale < 1 || scale > maxScale) throw UsageError(worded(wording.badScale, text));
  return scale;
}

std::string clockArgument(const std::string& text, ArgumentWording wording) {
  if (!parseClockReading(text)) throw UsageError(worded(wording.badClock, text));
  return text;
}

}  // namespace lumaret
