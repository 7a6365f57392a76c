/*
 * Finds the host's per-user data, temporary and runtime folders from environment variables, with
 * fallbacks under the home folder or /tmp, and holds small helpers to make folders and to read and
 * write files. Most lookups report failure as an empty string, which callers must test before they
 * append a name to it.
 */
#include "host/gtk/user_folders.h"

#include <fcntl.h>
#include <glib.h>

#include <cstdlib>

#include "base/file_io.h"
#include "platform/user_folders.h"

namespace quarrow::host {

namespace {

std::string EnvPath(const char* name) {
  const char* v = std::getenv(name);
  // A relative value counts as unset: "data" gives "", "/data" is returned unchanged.
  if (v && v[0] == '/') return v;
  return {};
}

}  // namespace

std::string UserDataHome() {
  if (std::string xdg = EnvPath("XDG_DATA_HOME"); !xdg.empty()) return xdg;
  const std::string home = quarrow::platform::HomeFolder();
  if (home.empty()) return {};
  return home + "/.local/share";
}

std::string CurrentFolder() {
  gchar* dir = g_get_current_dir();
  std::string result(dir);
  g_free(dir);
  return result;
}

std::string TempFolder() {
  if (std::string tmp = EnvPath("TMPDIR"); !tmp.empty()) return tmp;
  return "/tmp";
}

std::string PrivateTempFolder(std::string_view name) {
  std::string path = TempFolder() + "/" + std::string(name) + "-" + quarrow::platform::UserIdText();
  if (!quarrow::platform::MakeFolder(path)) return {};
  // The name under /tmp can be predicted, so the folder is checked after the create step and not
  // taken on its existence alone.
  return quarrow::platform::IsPrivateFolder(path) ? path : std::string();
}

std::string PrivateRuntimeFolder(std::string_view name) {
  if (std::string runtime = EnvPath("XDG_RUNTIME_DIR");
      !runtime.empty() && quarrow::platform::IsPrivateFolder(runtime)) {
    // Returned without name added; only the cache fallback ends in <name>/run.
    return runtime;
  }
  std::string cache = EnvPath("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = quarrow::platform::HomeFolder();
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  const std::string folder = cache + "/" + std::string(name) + "/run";
  if (!MakeFolders(folder)) return {};
  return quarrow::platform::IsPrivateFolder(folder) ? folder : std::string();
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  quarrow::platform::MakeFolderChain(path);
  // The second test decides, so a folder that another process made in the meantime also counts as
  // success.
  return IsDirectory(path);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  return quarrow::ReadWholeFile(AT_FDCWD, path.c_str(), bytes) == 0;
}

void WriteFileIfDifferent(const std::string& path, std::string_view bytes) {
  std::string current;
  // A missing or unreadable file counts as different and goes on to the replacement.
  if (ReadWholeFile(path, current) && current == bytes) return;
  quarrow::ReplaceFile(path, bytes, 0644);
}

}  // namespace quarrow::host
