// Keys as folders, values in one atomically replaced file per key; see
// platform/typed_store.h for the layout and the rules.
#include "platform/typed_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/error_codes.h"
#include "base/file_io.h"
#include "base/owned_fd.h"
#include "platform/linux/typed_store_files.h"
#include "platform/user_folders.h"

namespace quarrow::platform {

namespace {

using detail::ErrorFromErrno;
using detail::kLockFile;
using detail::kValuesFile;

constexpr std::size_t kMaxComponentBytes = 255;
// A value file larger than this is not one of ours.
constexpr off_t kMaxFileBytes = 256L * 1024 * 1024;

std::vector<std::string_view> SplitKeyPath(std::string_view keyPath) {
  std::vector<std::string_view> parts;
  if (keyPath.empty()) return parts;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t sep = keyPath.find('\\', pos);
    parts.push_back(keyPath.substr(pos, sep == std::string_view::npos ? sep : sep - pos));
    if (sep == std::string_view::npos) break;
    pos = sep + 1;
  }
  return parts;
}

bool IsValidComponent(std::string_view name) {
  return !name.empty() && name.size() <= kMaxComponentBytes && name.front() != '.' &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

enum class FileState { Missing, Usable, Unusable };

// Reads the key's value file. An I/O error other than "missing" is
// returned as an error (the file may be fine; it must not be replaced).
int LoadValueFile(int dirFd, ValueMap& values, FileState& state) {
  values.clear();
  OwnedFd fd(::openat(dirFd, kValuesFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      state = FileState::Missing;
      return kErrorSuccess;
    }
    if (errno == ELOOP || errno == ENXIO) {  // a link or a socket in place of the file: not ours
      state = FileState::Unusable;
      return kErrorSuccess;
    }
    return ErrorFromErrno(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
    state = FileState::Unusable;
    return kErrorSuccess;
  }
  std::string text;
  const int err = ReadAll(fd.get(), text, static_cast<std::size_t>(kMaxFileBytes));
  if (err == EFBIG) {  // grew past the limit while read
    state = FileState::Unusable;
    return kErrorSuccess;
  }
  if (err != 0) return ErrorFromErrno(err);
  state = ParseValues(text, values) ? FileState::Usable : FileState::Unusable;
  return kErrorSuccess;
}

// Writes the value file through a temporary and renames it into place.
int ReplaceValueFile(int dirFd, const ValueMap& values) {
  const std::string text = SerializeValues(values);
  if (text.size() > static_cast<std::size_t>(kMaxFileBytes)) return kErrorInvalidParameter;
  std::string tempName;
  OwnedFd fd(detail::CreateTemporaryValueFile(dirFd, tempName));
  if (!fd.valid()) return ErrorFromErrno(errno);
  if (const int err = CommitReplacement(std::move(fd), dirFd, tempName.c_str(), kValuesFile, text); err != 0) {
    return ErrorFromErrno(err);
  }
  // The rename is durable only once the folder is on disk too.
  if (::fsync(dirFd) != 0) return ErrorFromErrno(errno);
  return kErrorSuccess;
}

}  // namespace

std::string StoreRootFolder(StoreRoot root) {
  std::string base;
  if (root == StoreRoot::CurrentUser) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config)) {
      base = config;
    } else {
      const std::string home = HomeFolder();
      if (home.empty()) return {};
      base = home + "/.config";
    }
  } else {
    // The first absolute entry of $XDG_CONFIG_DIRS, else /etc/xdg.
    base = "/etc/xdg";
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
      std::string_view list(dirs);
      const std::string_view first = list.substr(0, list.find(':'));
      if (!first.empty() && first.front() == '/') base = std::string(first);
    }
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();
  return base + "/quarrow/registry";
}

bool IsValidKeyPath(std::string_view keyPath) {
  for (const std::string_view part : SplitKeyPath(keyPath)) {
    if (!IsValidComponent(part)) return false;
  }
  return true;
}

StoreKey::~StoreKey() { Close(); }

StoreKey::StoreKey(StoreKey&& other) noexcept : dirFd_(other.dirFd_), writable_(other.writable_) {
  other.dirFd_ = -1;
  other.writable_ = false;
}

StoreKey& StoreKey::operator=(StoreKey&& other) noexcept {
  if (this != &other) {
    Close();
    dirFd_ = other.dirFd_;
    writable_ = other.writable_;
    other.dirFd_ = -1;
    other.writable_ = false;
  }
  return *this;
}

void StoreKey::Close() {
  if (dirFd_ >= 0) ::close(dirFd_);
  dirFd_ = -1;
  writable_ = false;
}

int StoreKey::Open(StoreRoot root, std::string_view keyPath, bool create, StoreKey& out) {
  if (!IsValidKeyPath(keyPath)) return kErrorInvalidParameter;
  if (create && root == StoreRoot::LocalMachine) return kErrorAccessDenied;
  const std::string rootFolder = StoreRootFolder(root);
  if (rootFolder.empty()) return kErrorPathNotFound;
  if (create) {
    if (const int err = MakeFolderChain(rootFolder); err != 0) return ErrorFromErrno(err);
  }
  OwnedFd dir(::open(rootFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return errno == ENOENT ? kErrorFileNotFound : ErrorFromErrno(errno);
  for (const std::string_view part : SplitKeyPath(keyPath)) {
    const std::string name(part);
    if (create && ::mkdirat(dir.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrorFromErrno(errno);
    }
    OwnedFd next(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (next.get() < 0) {
      // A missing key, or a file where a key would be: no such key.
      if (errno == ENOENT || errno == ENOTDIR) return kErrorFileNotFound;
      return ErrorFromErrno(errno);
    }
    dir.reset(next.release());
  }
  StoreKey key;
  key.dirFd_ = dir.release();
  key.writable_ = root == StoreRoot::CurrentUser;
  out = std::move(key);
  return kErrorSuccess;
}

int StoreKey::ReadValue(std::string_view name, StoredValue& out) const {
  if (dirFd_ < 0) return kErrorInvalidParameter;
  ValueMap values;
  FileState state = FileState::Missing;
  if (const int rc = LoadValueFile(dirFd_, values, state); rc != kErrorSuccess) return rc;
  const auto it = values.find(std::string(name));
  if (it == values.end()) return kErrorFileNotFound;
  out = it->second;
  return kErrorSuccess;
}

int StoreKey::WriteValue(std::string_view name, uint32_t type, std::string_view data) const {
  if (dirFd_ < 0) return kErrorInvalidParameter;
  if (!writable_) return kErrorAccessDenied;
  OwnedFd lock(::openat(dirFd_, kLockFile, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return ErrorFromErrno(errno);
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  // Everything below runs under the lock; closing the descriptor frees it.
  detail::RemoveStaleTemporaries(dirFd_);
  ValueMap values;
  FileState state = FileState::Missing;
  if (const int rc = LoadValueFile(dirFd_, values, state); rc != kErrorSuccess) return rc;
  if (state == FileState::Unusable) {
    // Kept aside rather than written over; when even that fails, nothing is written.
    if (const int rc = detail::MoveValueFileAside(dirFd_); rc != kErrorSuccess) return rc;
  }
  values[std::string(name)] = StoredValue{type, std::string(data)};
  return ReplaceValueFile(dirFd_, values);
}

}  // namespace quarrow::platform
