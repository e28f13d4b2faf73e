/*
 * Turns a file's last write time into local date text; a time that cannot be read or converted
 * gives "unbekannt".
 */
#include "batch/TestDate.h"

#include <array>
#include <chrono>
#include <ctime>
#include <system_error>

namespace lumaret {

std::string testDate(const std::filesystem::path& file) {
  std::error_code error;
  const auto written = std::filesystem::last_write_time(file, error);
  if (error) return "unbekannt";
  return testDate(written);
}

std::string testDate(std::filesystem::file_time_type written) {
  // The file clock may count from another epoch than the system clock, and to_time_t takes only
  // the system clock's own duration.
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t time = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
  if (!localtime_r(&time, &local)) return "unbekannt";
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M", &local);
  return text.data();
}

}  // namespace lumaret
