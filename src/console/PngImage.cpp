#include "console/PngImage.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <string>

#include "console/OutputFile.h"

namespace lumaret {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng's error handler: keeps the message and returns to the setjmp point.
void keepError(png_structp png, png_const_charp message) {
  auto* kept = static_cast<std::string*>(png_get_error_ptr(png));
  if (kept) *kept = message;
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error(what + " " + path.string());
}

// libpng's output: the bytes go to the output file; a failure is kept and
// reported through libpng's error path.
struct PngOutput {
  OutputFile* file;
  std::string failure;
};

void writeBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  try {
    output->file->write(std::string_view(reinterpret_cast<const char*>(data), length));
  } catch (const OutputFileError& error) {
    output->failure = error.what();
    png_error(png, "write failed");
  }
}

void flushNothing(png_structp) {}

// Writes 8-bit pixels of `channels` bytes each (1 grey, 3 RGB).
void writeImage(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint8_t>& pixels, int channels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * height * channels) {
    throw std::invalid_argument("writePng: pixel data does not match the size");
  }
  // Written by the rules of a save: never onto a pipe, a device or through a
  // link to one, never half an image in place of a good one.
  OutputFile file(path.string());
  PngOutput output{&file, {}};

  std::string libpngError;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &libpngError, keepError, ignoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    fail("out of memory writing", path);
  }
  // libpng reports errors by longjmp; nothing with a destructor lives between
  // here and the end of the writing below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (!output.failure.empty()) throw OutputFileError(output.failure);
    fail("cannot write (" + libpngError + ")", path);
  }
  png_set_write_fn(png, &output, writeBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A screen dump is written at every input request. Screens are large areas
  // of one colour, so no row filter and the fastest compression still give
  // files of some 20 KB, in a third of the time of libpng's adaptive filters.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 1);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  for (int y = 0; y < height; ++y) {
    png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  file.commit();
}

}  // namespace

void writePng(const std::filesystem::path& path, const PngImage& image) {
  writeImage(path, image.width, image.height, image.rgb, 3);
}

void writeGreyPng(const std::filesystem::path& path, int width, int height,
                  const std::vector<std::uint8_t>& grey) {
  writeImage(path, width, height, grey, 1);
}

PngImage readPng(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) fail("cannot open", path);

  std::string libpngError;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &libpngError, keepError, ignoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fail("out of memory reading", path);
  }
  PngImage image;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fail("not a readable PNG file (" + libpngError + "):", path);
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const png_byte colourType = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  if (colourType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  png_read_update_info(png, info);

  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  if (png_get_rowbytes(png, info) != stride) {
    png_destroy_read_struct(&png, &info, nullptr);
    fail("unexpected pixel layout in", path);
  }
  image.rgb.resize(stride * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    png_read_row(png, image.rgb.data() + static_cast<std::size_t>(y) * stride, nullptr);
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

}  // namespace lumaret
