#pragma once

#include <filesystem>

#include "shadows/GreyPicture.h"

namespace lumaret {

// Reads a photo, JPEG or PNG (told apart by their first bytes), as grey:
// (R + G + B) / 3 of each pixel, rounded. Throws BatchFileError when the file
// cannot be read or is neither.
GreyPicture readPhoto(const std::filesystem::path& path);

}  // namespace lumaret
