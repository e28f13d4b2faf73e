#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "console/SystemCalls.h"

namespace lumaret {

// A fixed clock reading, as given by --clock.
struct ClockReading {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Reads "YYYY-MM-DD hh:mm:ss" (a real calendar date, hours 0–23); nothing when
// the text is not of that form.
std::optional<ClockReading> parseClockReading(std::string_view text);

// The date and time of the report headers: the system's local time, or a
// fixed reading.
class Clock {
 public:
  // Throws std::invalid_argument for a fixed clock that is not
  // "YYYY-MM-DD hh:mm:ss"; an empty text means the real clock.
  Clock(SystemCalls& system, const std::string& fixedClock);

  // "mm-dd-yyyy" and "hh:mm:ss", local time rounded to the nearest second, or
  // the fixed clock.
  std::string dateText() const;
  std::string timeText() const;

 private:
  std::tm now() const;

  SystemCalls& system_;
  std::optional<ClockReading> fixed_;
};

}  // namespace lumaret
