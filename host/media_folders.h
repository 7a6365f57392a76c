// The folders that the page has mapped for the media host, and the path
// steps that turn the page's text into the folder to map.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace quarrow::host {

// The page's messages for a folder that cannot be mapped.
inline const std::string_view kMediaPathEmpty = quarrow::messages::PathEmpty();
inline const std::string_view kMediaPathMissing = quarrow::messages::MediaPathMissing();
inline const std::string_view kMediaNotReady = quarrow::messages::MediaNotReady();

// Mapping keys are decimal counts starting at 1 and never reused during a
// run; the same folder always keeps its first key. Folder paths are
// compared exactly (Linux file names are case-sensitive).
class MediaFolderTable {
 public:
  // The key of a folder mapped before, or empty.
  std::string KeyOf(std::string_view folder) const;
  // Maps a folder not mapped before and returns its new key.
  std::string Add(std::string_view folder);
  // The folder of a key, or nullptr for an unknown key.
  const std::string* FolderOf(std::string_view key) const;
  // Forgets every mapping (host shutdown). The counter goes on.
  void Clear();

 private:
  uint32_t counter_ = 0;
  std::map<std::string, std::string, std::less<>> folderByKey_;
  std::map<std::string, std::string, std::less<>> keyByFolder_;
};

// The absolute form of path without touching the file system: relative
// paths are taken from currentDir, repeated '/' collapse, "." segments go
// and ".." removes the segment before it (never above the root).
std::string LexicalAbsolutePath(std::string_view currentDir, std::string_view path);

// Drops trailing '/' while the path is longer than the root "/".
std::string TrimTrailingSlashes(std::string_view path);

// The folder holding a file path: the text before the last '/', or "/"
// for a file directly in the root.
std::string ParentFolderOf(std::string_view filePath);

}  // namespace quarrow::host
