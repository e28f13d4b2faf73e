#pragma once

#include <cstddef>

namespace lumaret {

// One text of a screen catalogue: where it stands ("" for the plain "screen"
// context), its German key in UTF-8 and its text in code page 437. A document
// text's place starts with "#" (its text is UTF-8); in the web build a message
// has the place "%", its English key and its text in UTF-8.
struct ScreenCatalogueEntry {
  const char* context;
  const char* german;
  const char* text;
};

// The screen texts of one language, compiled from po/LANG.po by the build
// (tools/cataloguegen.cpp).
struct ScreenCatalogue {
  const char* language;
  const ScreenCatalogueEntry* entries;
  std::size_t count;
};

// Every compiled catalogue, in the order of their languages' names.
extern const ScreenCatalogue screenCatalogues[];
extern const std::size_t screenCatalogueCount;

}  // namespace lumaret
