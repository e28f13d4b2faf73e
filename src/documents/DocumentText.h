#pragma once

#include <string>

namespace lumaret {

// Numbers in the documents' own texts (not those of the report's masks): a
// point as decimal separator whatever the locale.

// `value` with exactly `decimals` decimals, rounded to nearest; -0 shows as 0.
std::string fixedNumber(double value, int decimals);

// The shortest text that reads back to exactly `value` ("33.54", "0", "75").
std::string shortestNumber(double value);

}  // namespace lumaret
