#pragma once

#include <array>
#include <cstddef>

namespace lumaret {

// The nine colour slots, named by what they colour; the screens name a slot,
// never its number. Slots 3, 7 and 9 are set but no screen uses them.
enum class ColourSlot {
  accent = 1,     // light blue: menu 1, prompts, file lists; the measured curves
  reference = 2,  // white: reference and limit lines of the graphs
  unused3 = 3,
  frame = 4,      // green: the title box; grids and frames of the graphs
  text = 5,       // brown: the default text colour, set again after every separator
  keyLabel = 6,   // yellow: the key labels of the evaluation menu
  unused7 = 7,
  errorBars = 8,  // light green: the error bars of the spread graph (not a screen)
  unused9 = 9,
};

// The colour numbers of the nine slots, set once at start-up.
struct ColourSlots {
  std::array<int, 9> values{};

  // The start values 9, 15, 7, 2, 6, 14, 8, 10, 4 (slots 1 to 9).
  void setStartValues() { values = {9, 15, 7, 2, 6, 14, 8, 10, 4}; }
  // The colour number of a slot.
  int operator[](ColourSlot slot) const { return values.at(static_cast<std::size_t>(slot) - 1); }
};

}  // namespace lumaret
