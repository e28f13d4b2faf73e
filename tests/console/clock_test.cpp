// The date and time of the report headers: the fixed clock and the real one,
// rounded to the nearest second.


#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "console/Clock.h"
#include "console/SystemCalls.h"

namespace lumaret {
namespace {

// The reading is given year first, while dateText() puts month and day before the year.
TEST(Clock, FixedClockGivesItsDateAndTime) {
  PosixSystemCalls system;
  const Clock clock(system, "2024-02-29 07:05:09");
  EXPECT_EQ(clock.dateText(), "02-29-2024");
  EXPECT_EQ(clock.timeText(), "07:05:09");
}

TEST(Clock, FixedClockMustBeARealReading) {
  // The February 29 rows cover the leap year rule: 2000 divides by 400 and has the day, 1900
  // divides by 100 but not by 400 and has not. Month, day, hour, minute and second are each taken
  // one step past their end, and the layout has to match exactly, down to a trailing blank.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"2024-02-29 23:59:59", true},  {"2000-02-29 00:00:00", true},
      {"1999-12-31 12:30:00", true},  {"2023-02-29 00:00:00", false},
      {"1900-02-29 00:00:00", false}, {"2024-13-01 00:00:00", false},
      {"2024-04-31 00:00:00", false}, {"2024-01-01 24:00:00", false},
      {"2024-01-01 00:60:00", false}, {"2024-01-01 00:00:60", false},
      {"2024-1-01 00:00:00", false},  {"2024-01-01T00:00:00", false},
      {"2024-01-01 00:00:00 ", false}, {"", false},
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(parseClockReading(text).has_value(), valid) << text;
  }
  PosixSystemCalls system;
  EXPECT_THROW(Clock(system, "2024-02-30 00:00:00"), std::invalid_argument);
}

// The real system with a clock that stands at a chosen instant.
class StoppedClock : public PosixSystemCalls {
 public:
  explicit StoppedClock(std::timespec instant) : instant_(instant) {}
  std::timespec clockTime() override { return instant_; }

 private:
  std::timespec instant_;
};

// Builds a new Clock over a stopped instant for each call, so one reading cannot influence the
// next.
std::string timeAt(std::time_t seconds, long nanoseconds, bool date = false) {
  StoppedClock system(std::timespec{seconds, nanoseconds});
  const Clock clock(system, "");
  return date ? clock.dateText() : clock.timeText();
}

TEST(Clock, RealClockIsLocalTimeRoundedToTheNearestSecond) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2024-12-31 23:59:58 UTC
  const std::time_t lastSeconds = 1735689598;
  EXPECT_EQ(timeAt(lastSeconds, 0), "23:59:58");
  // One nanosecond short of half a second still rounds down; the half itself rounds up.
  EXPECT_EQ(timeAt(lastSeconds, 499'999'999), "23:59:58");
  EXPECT_EQ(timeAt(lastSeconds, 500'000'000), "23:59:59");
  // 23:59:59.6 rounds to midnight, and the carry has to reach the date too: December 31, 2024
  // becomes January 1, 2025.
  EXPECT_EQ(timeAt(lastSeconds + 1, 600'000'000), "00:00:00");
  EXPECT_EQ(timeAt(lastSeconds + 1, 600'000'000, true), "01-01-2025");
  EXPECT_EQ(timeAt(lastSeconds, 0, true), "12-31-2024");

  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  // POSIX counts TZ offsets westwards, so CET-1 is one hour ahead of UTC.
  EXPECT_EQ(timeAt(lastSeconds, 0), "00:59:58") << "local time";
}

TEST(Clock, RealClockReadsTheSystemClock) {
  PosixSystemCalls system;
  const Clock clock(system, "");
  const std::string date = clock.dateText();
  const std::string time = clock.timeText();
  // The present time cannot be predicted, so only the form is checked. The lengths are asserted
  // first because the substr calls below cut fixed places: 02-29-2024 is put back as 2024-02-29.
  ASSERT_EQ(date.size(), 10u);
  ASSERT_EQ(time.size(), 8u);
  EXPECT_TRUE(parseClockReading(date.substr(6, 4) + "-" + date.substr(0, 2) + "-" +
                                date.substr(3, 2) + " " + time)
                  .has_value())
      << date << " " << time;
}

}  // namespace
}  // namespace lumaret
