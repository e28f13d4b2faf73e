/*
 * Checks a fixed clock reading and turns either that reading or the system time into the date and
 * time texts. The constructor parses the fixed text once; after that now() answers from it, or
 * asks SystemCalls anew at each call. Both text methods build on now(), so they share its rounding
 * and its fallback to UTC.
 */
#include "console/Clock.h"

#include <cstdio>
#include <stdexcept>

namespace lumaret {
namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::optional<ClockReading> parseClockReading(std::string_view text) {
  constexpr std::string_view shape = "0000-00-00 00:00:00";
  if (text.size() != shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // A '0' in the shape stands for any digit; every other character must match exactly, so
    // number() below meets digits only.
    const bool digitWanted = shape[i] == '0';
    const bool isDigit = text[i] >= '0' && text[i] <= '9';
    if (digitWanted != isDigit || (!digitWanted && text[i] != shape[i])) return std::nullopt;
  }
  auto number = [&](std::size_t start, std::size_t length) {
    int value = 0;
    for (std::size_t i = start; i < start + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  ClockReading reading{number(0, 4), number(5, 2), number(8, 2),
                       number(11, 2), number(14, 2), number(17, 2)};
  constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (reading.month < 1 || reading.month > 12 || reading.day < 1) return std::nullopt;
  // The leap test adds 1 as a bool: February 2024 gives 28 + 1 = 29, February 1900 stays at 28.
  // The month is already known to be 1 to 12, so the index is in range.
  const int days = monthDays[reading.month - 1] + (reading.month == 2 && isLeapYear(reading.year));
  if (reading.day > days || reading.hour > 23 || reading.minute > 59 || reading.second > 59) {
    return std::nullopt;
  }
  return reading;
}

Clock::Clock(SystemCalls& system, const std::string& fixedClock) : system_(system) {
  if (fixedClock.empty()) return;
  fixed_ = parseClockReading(fixedClock);
  if (!fixed_) throw std::invalid_argument("not a clock reading: " + fixedClock);
}

std::tm Clock::now() const {
  std::tm local{};
  if (fixed_) {
    // std::tm counts years from 1900 and months from 0; dateText adds both back.
    local.tm_year = fixed_->year - 1900;
    local.tm_mon = fixed_->month - 1;
    local.tm_mday = fixed_->day;
    local.tm_hour = fixed_->hour;
    local.tm_min = fixed_->minute;
    local.tm_sec = fixed_->second;
    return local;
  }
  const std::timespec time = system_.clockTime();
  // Rounding happens before the split into fields, so a carry runs through: 12:59:59.5 becomes
  // 13:00:00.
  const std::time_t seconds = time.tv_sec + (time.tv_nsec >= 500'000'000 ? 1 : 0);
  if (system_.localTime(seconds, local) != 0) ::gmtime_r(&seconds, &local);
  return local;
}

std::string Clock::dateText() const {
  const std::tm local = now();
  char year[8];
  // The remainder keeps the year to four digits, which the mm-dd-yyyy form has room for.
  std::snprintf(year, sizeof year, "%04d", (local.tm_year + 1900) % 10000);
  return twoDigits(local.tm_mon + 1) + "-" + twoDigits(local.tm_mday) + "-" + year;
}

std::string Clock::timeText() const {
  const std::tm local = now();
  return twoDigits(local.tm_hour) + ":" + twoDigits(local.tm_min) + ":" + twoDigits(local.tm_sec);
}

}  // namespace lumaret
