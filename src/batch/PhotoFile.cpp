/*
 * Reads a photo into 8-bit grey values, row by row from the top. readPhoto looks at the first
 * bytes and hands the path to the JPEG or PNG reader, which opens the file anew. Files that cannot
 * be opened or decoded end in unreadable, so callers see one kind of error with the path in it.
 */
#include "batch/PhotoFile.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <cstddef>
#include <jpeglib.h>

#include <csetjmp>
#include <fstream>
#include <memory>
#include <utility>
#include <stdexcept>

#include "base/Messages.h"
#include "batch/BatchTest.h"
#include "console/PngImage.h"

namespace lumaret {

namespace {

// A photo larger than this is refused rather than filling the memory.
constexpr long long maximumPhotoPixels = 100'000'000;

// The manager has to stay the first member: libjpeg knows only its address, and leaveOnError casts
// that back to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control goes back to the setjmp in
// readJpeg.
[[noreturn]] void leaveOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void unreadable(const std::filesystem::path& path) {
  throw BatchFileError(substitute(tr("photo %s cannot be read (JPEG or PNG)"), {path.string()}));
}

GreyPicture readJpeg(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) unreadable(path);
  jpeg_decompress_struct info{};
  JpegError error{};
  // Fills in all the default handlers, so the own error_exit must be set afterwards.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = leaveOnError;
  // libjpeg reports errors by longjmp: the picture exists before the jump
  // point, and nothing with a destructor begins between there and the end.
  GreyPicture picture;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    unreadable(path);
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file.get());
  jpeg_read_header(&info, TRUE);
  // Must come between reading the header, which sets the default, and starting the decompression,
  // which applies it.
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  // Checked before the buffer is allocated: 12 000 × 9 000 pixels make 108 million and are
  // refused.
  if (static_cast<long long>(info.output_width) * info.output_height > maximumPhotoPixels) {
    jpeg_destroy_decompress(&info);
    unreadable(path);
  }
  picture.width = static_cast<int>(info.output_width);
  picture.height = static_cast<int>(info.output_height);
  picture.grey.resize(static_cast<std::size_t>(picture.width) * picture.height);
  // libjpeg advances output_scanline itself, so it serves as both loop counter and row index.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.grey.data() + static_cast<std::size_t>(info.output_scanline) * picture.width;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture;
}

GreyPicture readPngPhoto(const std::filesystem::path& path) {
  PngImage image;
  try {
    image = readPng(path);
  } catch (const std::runtime_error&) {
    unreadable(path);
  }
  GreyPicture picture{image.width, image.height, {}};
  picture.grey.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
    // Adding 1 rounds to the nearest: a sum of 5 gives 2, a sum of 4 gives 1.
    picture.grey.push_back(static_cast<std::uint8_t>((image.rgb[i] + image.rgb[i + 1] + image.rgb[i + 2] + 1) / 3));
  }
  return picture;
}

}  // namespace

GreyPicture readPhoto(const std::filesystem::path& path) {
  unsigned char start[8] = {};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than eight bytes is refused here.
  if (!in.read(reinterpret_cast<char*>(start), sizeof start)) unreadable(path);
  if (start[0] == 0xFF && start[1] == 0xD8) return readJpeg(path);
  if (start[0] == 0x89 && start[1] == 'P' && start[2] == 'N' && start[3] == 'G') return readPngPhoto(path);
  unreadable(path);
}

}  // namespace lumaret
