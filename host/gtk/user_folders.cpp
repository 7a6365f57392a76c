#include "host/gtk/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace WebView2ToolHost {

namespace {

std::string EnvPath(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return v;
  return {};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string UserHome() {
  std::string home = EnvPath("HOME");
  if (home.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') home = pw->pw_dir;
  }
  return home;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 077) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string UserDataHome() {
  if (std::string xdg = EnvPath("XDG_DATA_HOME"); !xdg.empty()) return xdg;
  const std::string home = UserHome();
  if (home.empty()) return {};
  return home + "/.local/share";
}

std::string TempFolder() {
  if (std::string tmp = EnvPath("TMPDIR"); !tmp.empty()) return tmp;
  return "/tmp";
}

std::string PrivateTempFolder(std::string_view name) {
  const uid_t uid = ::getuid();
  std::string path = TempFolder() + "/" + std::string(name) + "-" + std::to_string(uid);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(path) ? path : std::string();
}

std::string PrivateRuntimeFolder(std::string_view name) {
  if (std::string runtime = EnvPath("XDG_RUNTIME_DIR"); !runtime.empty() && IsPrivateFolder(runtime)) return runtime;
  std::string cache = EnvPath("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = UserHome();
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  const std::string folder = cache + "/" + std::string(name) + "/run";
  if (!MakeFolders(folder)) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  std::size_t pos = 1;
  while (true) {
    const std::size_t slash = path.find('/', pos);
    const std::string part = path.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return IsDirectory(path);
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderIsWritable(const std::string& folder) {
  const std::string probe = folder + "/~w.tmp";
  Fd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return false;
  ::unlink(probe.c_str());
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  bytes.clear();
  std::vector<char> chunk(65536);
  while (true) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

void WriteFileIfDifferent(const std::string& path, std::string_view bytes) {
  std::string current;
  if (ReadWholeFile(path, current) && current == bytes) return;
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) return;
  const bool written = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  ::close(fd.release());
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) ::unlink(temp.c_str());
}

std::string OwnExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace WebView2ToolHost
