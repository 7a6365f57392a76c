/*
 * Keeps two maps in step, from key to folder and back, and offers path functions that work on text
 * alone. Add does not look for an existing mapping, so KeyOf has to be asked first for a folder to
 * keep a single key.
 */
#include "host/media_folders.h"

#include <vector>

namespace quarrow::host {

std::string MediaFolderTable::KeyOf(std::string_view folder) const {
  const auto it = keyByFolder_.find(folder);
  return it == keyByFolder_.end() ? std::string() : it->second;
}

std::string MediaFolderTable::Add(std::string_view folder) {
  // Counts up before use, so the first key is "1". Since Clear leaves the counter alone, an old
  // key cannot come to mean a different folder.
  std::string key = std::to_string(++counter_);
  folderByKey_.emplace(key, std::string(folder));
  keyByFolder_.emplace(std::string(folder), key);
  return key;
}

const std::string* MediaFolderTable::FolderOf(std::string_view key) const {
  const auto it = folderByKey_.find(key);
  return it == folderByKey_.end() ? nullptr : &it->second;
}

void MediaFolderTable::Clear() {
  folderByKey_.clear();
  keyByFolder_.clear();
}

std::string LexicalAbsolutePath(std::string_view currentDir, std::string_view path) {
  std::string joined;
  if (path.empty() || path.front() != '/') {
    joined = std::string(currentDir);
    joined += '/';
  }
  joined += path;

  // The segments are views into joined, which must stay unchanged until result is built. From
  // /home/u, the path ../v//./w pushes home and u, drops u, then adds v and w: /home/v/w.
  std::vector<std::string_view> segments;
  const std::string_view all = joined;
  std::size_t pos = 0;
  while (pos <= all.size()) {
    std::size_t end = all.find('/', pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view segment = all.substr(pos, end - pos);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = end + 1;
  }
  std::string result;
  for (const std::string_view segment : segments) {
    result += '/';
    result += segment;
  }
  return result.empty() ? std::string("/") : result;
}

std::string TrimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

std::string ParentFolderOf(std::string_view filePath) {
  const std::size_t slash = filePath.rfind('/');
  // Text without a slash gives the root too.
  if (slash == std::string_view::npos || slash == 0) return "/";
  return std::string(filePath.substr(0, slash));
}

}  // namespace quarrow::host
