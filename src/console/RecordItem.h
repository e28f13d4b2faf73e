#pragma once

#include <string>
#include <variant>

namespace lumaret {

// One item of a data-file record: a number or a text (code page 437).
using RecordItem = std::variant<double, std::string>;

}  // namespace lumaret
