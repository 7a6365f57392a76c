// The folders and files of the user running this process: the home folder,
// folders only this user may enter, and simple checks on paths.
#pragma once

#include <string>

namespace quarrow::platform {

// $HOME when it is an absolute path, else the home folder of the user
// database; "" when neither is known.
std::string HomeFolder();

// This process's real user id, as decimal text.
std::string UserIdText();

// Creates the folder (mode 0700); true when it was made or already exists.
bool MakeFolder(const std::string& path);

// Creates path and its missing parents (new ones with mode 0700); 0 or the
// errno of the step that failed.
int MakeFolderChain(const std::string& path);

// A real directory (not a link) owned by this user, with no group or other
// permission bits.
bool IsPrivateFolder(const std::string& path);

// What path leads to, following symbolic links.
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// Creates, and removes again, a probe file in folder.
bool FolderIsWritable(const std::string& folder);

// The running executable's path (/proc/self/exe), "" when unreadable.
std::string OwnExecutablePath();

}  // namespace quarrow::platform
