#pragma once

#include "base/ControlFlow.h"

namespace lumaret::testing {

// The number of the ConsoleError `action` raises, or 0 when it raises none:
// `EXPECT_EQ(errorOf([&] { ... }), 53)` fails both for another error and for
// none at all.
template <typename Action>
int errorOf(Action&& action) {
  try {
    action();
  } catch (const ConsoleError& error) {
    return error.number();
  }
  return 0;
}

}  // namespace lumaret::testing
