// Per-user folders and files of the host: the data folder that holds the
// page folder and the web view's data, a private fallback under the
// temporary folder, the private runtime folder of the instance channel, and
// writing a file only when its content differs.
#pragma once

#include <string>
#include <string_view>

#include "platform/user_folders.h"

namespace quarrow::host {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; "" when
// no home folder is known.
std::string UserDataHome();

// $TMPDIR when it is an absolute path, else /tmp.
std::string TempFolder();

// <temporary folder>/<name>-<uid>: created with mode 0700 when missing and
// accepted only when it is a real directory of this user that nobody else
// may enter. "" otherwise.
std::string PrivateTempFolder(std::string_view name);

// The folder for this user's instance lock and socket: $XDG_RUNTIME_DIR
// when it is private, else <cache home>/<name>/run (cache home:
// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache), made with
// mode 0700 when missing. Private means a real directory, not a link, owned
// by this user, with no group or other permission bits: never a folder
// another user made or can enter. "" when neither folder is private.
std::string PrivateRuntimeFolder(std::string_view name);

// Creates path and its missing parents (new ones with mode 0700); true
// when path is a directory afterwards.
bool MakeFolders(const std::string& path);

using quarrow::platform::FolderIsWritable;
using quarrow::platform::IsDirectory;
using quarrow::platform::IsRegularFile;
using quarrow::platform::OwnExecutablePath;

// Leaves the file alone when it already holds exactly these bytes;
// otherwise replaces it (temporary file + rename). Failures are silent:
// callers check what exists afterwards.
void WriteFileIfDifferent(const std::string& path, std::string_view bytes);

// The process's current folder (GLib's own call).
std::string CurrentFolder();

// Reads the whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace quarrow::host
