/*
 * Splits filter text into name and pattern pairs for a list of file types, and turns a pattern
 * into globs. ParseFileFilter cuts at '|' and keeps each pattern as written, while PatternToGlobs
 * cuts such a pattern at ';' and rewrites its letters and brackets. Both use SplitAt, which keeps
 * empty pieces so that names and patterns stay paired.
 */
#include "host/file_filter.h"

#include <cstddef>

#include "base/messages.h"

namespace quarrow::host {

namespace {

constexpr std::string_view kAllFilesPattern = "*";

// Gives one piece more than there are separators: "a||b" yields "a", "" and "b", and an empty text
// yields one empty piece. The pieces view text and must not outlive it.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The bytes of a multi-byte UTF-8 character lie outside both ranges, so PatternToGlobs copies them
// unchanged.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::vector<FileTypeEntry> ParseFileFilter(std::string_view filter) {
  std::vector<FileTypeEntry> types;
  if (filter.empty()) {
    types.push_back({quarrow::messages::AllFilesFilterName(), std::string(kAllFilesPattern)});
    return types;
  }
  if (filter.find('|') == std::string_view::npos) {
    types.push_back({quarrow::messages::MatchingFilesFilterStart() + std::string(filter) + ")", std::string(filter)});
  } else {
    const std::vector<std::string_view> pieces = SplitAt(filter, '|');
    // A last name without a pattern is dropped: "a|*.a|b" has three pieces, and the loop ends at i
    // = 2.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
      const std::string_view name = pieces[i];
      const std::string_view pattern = pieces[i + 1];
      if (pattern.empty()) continue;
      types.push_back({std::string(name.empty() ? pattern : name), std::string(pattern)});
    }
  }
  types.push_back({quarrow::messages::AllFilesFilterName(), std::string(kAllFilesPattern)});
  return types;
}

std::vector<std::string> PatternToGlobs(std::string_view pattern) {
  std::vector<std::string> globs;
  for (std::string_view piece : SplitAt(pattern, ';')) {
    piece = TrimBlanks(piece);
    if (piece.empty()) continue;
    if (piece == "*.*" || piece == "*") {
      globs.emplace_back("*");
      continue;
    }
    std::string glob;
    for (const char c : piece) {
      if (IsAsciiLetter(c)) {
        // The two cases of an ASCII letter differ only in bit 0x20: 'T' is 0x54, and setting the
        // bit gives 't', 0x74.
        const char lower = static_cast<char>(c | 0x20);
        const char upper = static_cast<char>(lower & ~0x20);
        glob += '[';
        glob += lower;
        glob += upper;
        glob += ']';
      } else if (c == '[' || c == ']') {
        // Brackets are plain characters in the page's filter language.
        glob += '[';
        glob += c;
        glob += ']';
      } else {
        glob += c;
      }
    }
    globs.push_back(std::move(glob));
  }
  return globs;
}

}  // namespace quarrow::host
