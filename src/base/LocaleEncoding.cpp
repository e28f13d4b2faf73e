#include "base/LocaleEncoding.h"

#include <cctype>
#include <clocale>
#include <cerrno>
#include <cstdlib>
#include <string>

#ifndef __EMSCRIPTEN__
#include <iconv.h>
#include <langinfo.h>
#endif

namespace lumaret {

namespace {

#ifndef __EMSCRIPTEN__

// The bytes written before a conversion: a line, or this many.
constexpr std::size_t pendingLimit = 4096;

// The length of the UTF-8 sequence at the start of `text`, or 0 where it is
// none (a stray byte, a sequence cut short or overlong).
std::size_t utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 0;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

bool isUtf8Name(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "utf-8" || name == "utf8";
}

// One conversion from UTF-8, closed when it ends.
class Conversion {
 public:
  explicit Conversion(const std::string& characterSet)
      : descriptor_(::iconv_open((characterSet + "//TRANSLIT").c_str(), "UTF-8")) {}
  ~Conversion() {
    if (valid()) ::iconv_close(descriptor_);
  }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  bool valid() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the front of `text` into `out` and returns how many bytes it
  // took: all of them, or, unless `whole`, all but a sequence cut short at
  // the end, which waits for the rest.
  std::size_t convert(std::string_view text, std::string& out, bool whole) {
    std::size_t done = 0;
    while (done < text.size()) {
      char* in = const_cast<char*>(text.data() + done);
      std::size_t inLeft = text.size() - done;
      char buffer[1024];
      char* put = buffer;
      std::size_t putLeft = sizeof buffer;
      const std::size_t result = ::iconv(descriptor_, &in, &inLeft, &put, &putLeft);
      const int error = errno;
      out.append(buffer, static_cast<std::size_t>(put - buffer));
      done = text.size() - inLeft;
      if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
      const std::string_view rest = text.substr(done);
      const std::size_t sequence = utf8SequenceLength(rest);
      if (error == EINVAL && !whole) break;
      if (sequence > 1 && error == EILSEQ) {
        // A character the set lacks and nothing transliterates.
        out += '?';
        done += sequence;
      } else {
        // Not UTF-8: the byte as it is.
        out += rest.front();
        done += 1;
      }
    }
    return done;
  }

 private:
  iconv_t descriptor_;
};

#endif

}  // namespace

std::string localeCharacterSet() {
#ifdef __EMSCRIPTEN__
  return {};
#else
  std::string name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      name = value;
      break;
    }
  }
  if (name.empty() || name == "C" || name == "POSIX") return {};
  // A name that gives its character set as UTF-8 needs no look at the locale
  // itself (loading its character classes is a good part of a short run).
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos && isUtf8Name(name.substr(dot + 1, name.find('@', dot) - dot - 1))) return {};
  // The program's own character classes stay those of C: the locale's are
  // taken for the question only. (setlocale rather than newlocale, which
  // keeps the search path of LOCPATH for ever.)
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current ? current : "C";
  if (!std::setlocale(LC_CTYPE, name.c_str())) return {};
  const std::string characterSet = ::nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, previous.c_str());
  if (characterSet.empty() || isUtf8Name(characterSet)) return {};
  if (!Conversion(characterSet).valid()) return {};
  return characterSet;
#endif
}

std::string inCharacterSet(std::string_view utf8, const std::string& characterSet) {
#ifdef __EMSCRIPTEN__
  (void)characterSet;
  return std::string(utf8);
#else
  Conversion conversion(characterSet);
  if (characterSet.empty() || !conversion.valid()) return std::string(utf8);
  std::string out;
  conversion.convert(utf8, out, true);
  return out;
#endif
}

#ifdef __EMSCRIPTEN__

// The page has no locale: its text stays UTF-8.
class LocaleEncodedStream::Buffer {};

LocaleEncodedStream::LocaleEncodedStream(std::ostream& stream) : stream_(stream), original_(stream.rdbuf()) {}

LocaleEncodedStream::~LocaleEncodedStream() { stream_.rdbuf(original_); }

#else

// Collects what the stream writes and passes it on converted, at each line
// end, at a flush and when much has gathered.
class LocaleEncodedStream::Buffer : public std::streambuf {
 public:
  Buffer(std::streambuf* target, const std::string& characterSet) : target_(target), conversion_(characterSet) {}
  ~Buffer() override { pass(true); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if ((c == '\n' || pending_.size() >= pendingLimit) && !pass(false)) return traits_type::eof();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    const bool line = std::string_view(text, static_cast<std::size_t>(count)).find('\n') != std::string_view::npos;
    if ((line || pending_.size() >= pendingLimit) && !pass(false)) return 0;
    return count;
  }

  int sync() override { return pass(false) && target_->pubsync() == 0 ? 0 : -1; }

 private:
  // Converts and writes what is pending; false when the target took less.
  bool pass(bool whole) {
    if (pending_.empty()) return true;
    std::string out;
    const std::size_t taken = conversion_.convert(pending_, out, whole);
    pending_.erase(0, taken);
    const auto size = static_cast<std::streamsize>(out.size());
    return target_->sputn(out.data(), size) == size;
  }

  std::streambuf* target_;
  Conversion conversion_;
  std::string pending_;
};

LocaleEncodedStream::LocaleEncodedStream(std::ostream& stream) : stream_(stream) {
  const std::string characterSet = localeCharacterSet();
  if (characterSet.empty()) return;
  original_ = stream.rdbuf();
  buffer_ = std::make_unique<Buffer>(original_, characterSet);
  stream.rdbuf(buffer_.get());
}

LocaleEncodedStream::~LocaleEncodedStream() {
  if (!buffer_) return;
  stream_.flush();
  stream_.rdbuf(original_);
  buffer_.reset();
}

#endif

}  // namespace lumaret
