#pragma once

#include <cstddef>
#include <cstdint>

namespace lumaret {

// One text of a screen catalogue: where it stands ("" for the plain "screen"
// context), its German key in UTF-8 and its text in code page 437. A document
// text's place starts with "#" (its text is UTF-8); in the web build a message
// has the place "%", its English key and its text in UTF-8. Each is an offset
// into the catalogue's texts rather than a pointer, so that the table needs no
// relocation when the program is loaded and stays in read-only pages.
struct ScreenCatalogueEntry {
  std::uint32_t context;
  std::uint32_t german;
  std::uint32_t text;
};

// The screen texts of one language, compiled from po/LANG.po by the build
// (tools/cataloguegen.cpp).
struct ScreenCatalogue {
  const char* language;
  const char* texts;  // every text of the entries, each ended by a zero byte
  const ScreenCatalogueEntry* entries;
  std::size_t count;

  const char* context(std::size_t entry) const { return texts + entries[entry].context; }
  const char* german(std::size_t entry) const { return texts + entries[entry].german; }
  const char* text(std::size_t entry) const { return texts + entries[entry].text; }
};

// Every compiled catalogue, in the order of their languages' names.
extern const ScreenCatalogue screenCatalogues[];
extern const std::size_t screenCatalogueCount;

}  // namespace lumaret
