// The file-type list of the pick dialogs, from the page's filter text
// ("文本|*.txt;*.log|图片|*.png"), and the translation of its patterns into
// the glob patterns the GTK file chooser understands. Pure logic.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarrow::host {

struct FileTypeEntry {
  std::string name;
  std::string pattern;  // as written, several patterns separated by ';'
  bool operator==(const FileTypeEntry&) const = default;
};

// Always ends with ("所有文件 (*)", "*"); the first entry is the
// dialog's initial type.
std::vector<FileTypeEntry> ParseFileFilter(std::string_view filter);

// The glob patterns for one entry's pattern text: split at ';', blanks
// trimmed, empty pieces dropped. "*.*" and "*" match every name (as the
// pattern means in the page's filter language); letters match in either
// case ("*.txt" -> "*.[tT][xX][tT]").
std::vector<std::string> PatternToGlobs(std::string_view pattern);

}  // namespace quarrow::host
