/*
 * Finds the English for a source text, either exactly or through the format it was filled from.
 * Both ways share one index, built on first use and only read afterwards. TranslateRecorded tries
 * the exact map, then takes the first format that matches in catalogue order, and returns the text
 * unchanged when nothing fits.
 */
#include "base/message_catalogue.h"

#include <unordered_map>
#include <vector>

#include "base/format_match.h"

namespace quarrow::messages {

namespace {

struct Index {
  std::unordered_map<std::string_view, const char*> bySource;
  std::vector<const CatalogueEntry*> formats;  // entries with directives
};

const Index& TheIndex() {
  static const Index index = [] {
    Index built;
    built.bySource.reserve(kEnglishCatalogueSize);
    for (std::size_t i = 0; i < kEnglishCatalogueSize; ++i) {
      const CatalogueEntry& entry = kEnglishCatalogue[i];
      // emplace keeps the first entry when a source text occurs twice.
      built.bySource.emplace(entry.source, entry.english);
      if (HasDirective(entry.source)) built.formats.push_back(&entry);
    }
    return built;
  }();
  return index;
}

}  // namespace

const char* EnglishOf(std::string_view source) {
  const Index& index = TheIndex();
  const auto found = index.bySource.find(source);
  return found == index.bySource.end() ? nullptr : found->second;
}

std::string TranslateRecorded(std::string_view recorded) {
  if (const char* english = EnglishOf(recorded)) return english;
  for (const CatalogueEntry* entry : TheIndex().formats) {
    if (auto values = MatchFormat(entry->source, recorded)) {
      // A value may itself be a text of the catalogue (the words of an
      // error number): it reads in English too.
      for (std::string& value : *values) {
        if (const char* english = EnglishOf(value)) value = english;
      }
      // Values go in by position, so the English format must take them in the source's order.
      return FillFormat(entry->english, *values);
    }
  }
  return std::string(recorded);
}

}  // namespace quarrow::messages
