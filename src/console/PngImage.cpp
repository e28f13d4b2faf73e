#include "console/PngImage.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <string>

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

// Where the image is written first: a hidden file beside the target, renamed
// over it once complete, so that a full disk or a killed run never leaves half
// an image in place of a good one. A target that exists and is not a regular
// file (a pipe, /dev/stdout) is written directly; a link to a file has that
// file replaced.
class ImageTarget {
 public:
  explicit ImageTarget(const std::filesystem::path& path) : path_(path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      file_.reset(std::fopen(path.c_str(), "wb"));
      if (!file_) fail("cannot create", path);
      return;
    }
    final_ = std::filesystem::exists(status) ? std::filesystem::canonical(path, error) : path;
    if (error) final_ = path;
    const std::filesystem::path directory = final_.parent_path().empty() ? "." : final_.parent_path();
    std::string pattern = (directory / ".lumaret-png-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail("cannot create", path);
    temporary_ = pattern;
    // The permissions a new file would get, or those of the file replaced.
    struct stat info {};
    if (::stat(final_.c_str(), &info) == 0) {
      ::fchmod(fd, info.st_mode & 07777);
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd, 0666 & ~mask);
    }
    file_.reset(::fdopen(fd, "wb"));
    if (!file_) {
      ::close(fd);
      discard();
      fail("cannot create", path);
    }
  }
  ~ImageTarget() {
    file_.reset();
    discard();
  }
  ImageTarget(const ImageTarget&) = delete;
  ImageTarget& operator=(const ImageTarget&) = delete;

  std::FILE* get() const { return file_.get(); }

  // Puts the complete image in place; throws when it cannot be written.
  void commit() {
    const bool written = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
    const bool closed = std::fclose(file_.release()) == 0;
    if (!written || !closed) fail("cannot write", path_);
    if (temporary_.empty()) return;
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) fail("cannot write", path_);
    temporary_.clear();
  }

 private:
  void discard() noexcept {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

  std::filesystem::path path_;
  std::filesystem::path final_;
  std::string temporary_;
  File file_;
};

}  // namespace

namespace {

// Writes 8-bit pixels of `channels` bytes each (1 grey, 3 RGB).
void writeImage(const std::filesystem::path& path, int width, int height,
                const std::vector<std::uint8_t>& pixels, int channels) {
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * height * channels) {
    throw std::invalid_argument("writePng: pixel data does not match the size");
  }
  ImageTarget file(path);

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
    fail("cannot write (" + libpngError + ")", path);
  }
  png_init_io(png, file.get());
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
