#pragma once

#include <filesystem>
#include <string>

namespace lumaret {

// The date of a test: the last change of its data file, in local time, as
// "YYYY-MM-DD hh:mm" (the test record, the overview and the history show it);
// "unbekannt" when it cannot be read.
std::string testDate(const std::filesystem::path& file);
// The same for a file time already read.
std::string testDate(std::filesystem::file_time_type written);

}  // namespace lumaret
