// Showing a path in the desktop's file manager.
#pragma once

#include <string>
#include <string_view>

namespace quarrow::platform {

enum class RevealOutcome {
  kShown,       // the desktop accepted the request
  kRefused,     // neither way accepted it
  kNoResponse,  // the path did not answer in time; nothing was handed over
};

// Asks the desktop to show path: first the file manager's ShowItems call on
// the session bus (the item selected in its folder), then xdg-open of the
// folder (the path itself when it is a directory or does not exist). Never
// runs a shell: the path only ever travels as one argument or inside a URI.
// The path is examined first, with a bound (CheckPathWithin), so a path on
// a hung mount blocks neither the caller nor the desktop's file manager.
RevealOutcome RevealPath(std::string_view path);

// Pure helpers of RevealPath, exposed for tests.

// path made absolute against cwd without touching the file system.
std::string AbsolutePath(std::string_view path, std::string_view cwd);

// "file://" + the absolute path with every byte other than ASCII letters,
// digits, '-', '.', '_', '~' and '/' written as %XX.
std::string FileUriFromPath(std::string_view absolutePath);

// The folder that holds absolutePath ("/" for "/" and for entries of "/").
std::string ParentFolder(std::string_view absolutePath);

}  // namespace quarrow::platform
