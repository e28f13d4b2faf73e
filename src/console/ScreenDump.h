#pragma once

#include <filesystem>
#include <string>

#include "console/PngImage.h"
#include "console/Surface.h"

namespace lumaret {

// The text layer as UTF-8: 30 rows of the 80 cells each, blanks at the end of a
// row cut, every row followed by "\n".
std::string screenDumpText(const Surface& surface);

// The 640 × 480 pixels in the colours of the palette.
PngImage screenDumpImage(const Surface& surface);

// The file name of dump `number` with `extension`: 1, ".txt" gives "0001.txt".
std::string screenDumpName(int number, const std::string& extension);

// Writes DIR/NNNN.txt and DIR/NNNN.png of dump `number`. Throws
// std::runtime_error naming the file when one cannot be written.
void writeScreenDump(const std::filesystem::path& directory, int number, const Surface& surface);

}  // namespace lumaret
