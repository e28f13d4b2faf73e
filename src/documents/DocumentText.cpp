#include "documents/DocumentText.h"

#include <string>

#include "console/ExactDecimal.h"
#include "console/NumberFormat.h"

namespace lumaret {

std::string fixedNumber(double value, int decimals) {
  // A picture mask with room for any length the documents print, rounded by the
  // console's own exact rule.
  std::string mask(12, '#');
  if (decimals > 0) mask += "." + std::string(static_cast<std::size_t>(decimals), '#');
  std::string text = formatUsing(mask, value);
  text.erase(0, text.find_first_not_of(' '));
  if (text.find_first_not_of("-0.") == std::string::npos && !text.empty() && text.front() == '-') text.erase(0, 1);
  return text;
}

std::string shortestNumber(double value) { return shortestText(value); }

}  // namespace lumaret
