// The English catalogue, generated at build time from po/en.po
// (po/po_sources.py) and carried in the executable, so that the language
// works from the build folder and on machines where no locale is generated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarrow::messages {

struct CatalogueEntry {
  const char* source;   // msgid: the Chinese text
  const char* english;  // msgstr
};

// Defined in the generated en_catalogue.cpp; translated entries only.
extern const CatalogueEntry kEnglishCatalogue[];
extern const std::size_t kEnglishCatalogueSize;

// The English of a source text; nullptr when the catalogue has none.
const char* EnglishOf(std::string_view source);

// The English of a text made from a catalogue entry: the entry itself, or
// a format entry with its values filled in, the values carried over. The
// text unchanged when no entry makes it.
std::string TranslateRecorded(std::string_view recorded);

}  // namespace quarrow::messages
