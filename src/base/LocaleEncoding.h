#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace lumaret {

// Messages and the batch commands' text are UTF-8 inside the program. A
// terminal whose locale names another character set (de_DE.ISO-8859-1) gets
// them in that set: each character converted, one the set lacks
// transliterated ("…" as "...") or, where nothing stands for it, "?". Bytes
// that are not UTF-8 (a file name in the locale's own set) pass unchanged.
// UTF-8 locales, C and POSIX, and a locale that is not installed get every
// byte as it is. Files the program writes never pass through here.

// The character set of the locale the environment names for LC_CTYPE
// (LC_ALL, LC_CTYPE, LANG), when text must be converted to it; empty for
// none (see above).
std::string localeCharacterSet();

// `utf8` in `characterSet` as described above; the whole text, so an
// incomplete sequence at its end passes unchanged.
std::string inCharacterSet(std::string_view utf8, const std::string& characterSet);

// While it lives, `stream` writes through a conversion to the locale's
// character set; nothing changes where localeCharacterSet() is empty. Flushed
// and undone when it ends.
class LocaleEncodedStream {
 public:
  explicit LocaleEncodedStream(std::ostream& stream);
  ~LocaleEncodedStream();
  LocaleEncodedStream(const LocaleEncodedStream&) = delete;
  LocaleEncodedStream& operator=(const LocaleEncodedStream&) = delete;

 private:
  class Buffer;
  std::ostream& stream_;
  std::streambuf* original_ = nullptr;
  std::unique_ptr<Buffer> buffer_;  // the stream's buffer while it lives
};

}  // namespace lumaret
