/*
 * Looks after the files beside a key's value file: uniquely named temporaries, leftovers of
 * earlier writes, and an unusable value file that has to make way. Names are resolved against the
 * key's folder descriptor. WriteValue calls in here with the key's lock held; without it,
 * RemoveStaleTemporaries could delete the temporary of a writer still at work.
 */
#include "platform/linux/typed_store_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/error_codes.h"
#include "platform/errno_map.h"
#include "platform/linux/dir_entries.h"

namespace quarrow::platform::detail {

namespace {

constexpr std::string_view kTempName = ".values.tmp";
constexpr int kUniqueNameAttempts = 8;

// 64 random bits as hex; without entropy, this process and a counter
// (the exclusive create catches a clash).
std::string UniqueSuffix() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    static std::atomic<uint64_t> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    bits = (static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(now) ^ counter.fetch_add(1);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, bits);
  return text;
}

bool IsTemporaryName(std::string_view name) {
  // Matches ".values.tmp" and ".values.tmp.1f", but not ".values.tmpx".
  return name.substr(0, kTempName.size()) == kTempName &&
         (name.size() == kTempName.size() || name[kTempName.size()] == '.');
}

}  // namespace

int ErrorFromErrno(int err) {
  if (err == ELOOP) return kErrorAccessDenied;
  return MapErrno(err);
}

int CreateTemporaryValueFile(int dirFd, std::string& name) {
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    name = std::string(kTempName) + "." + UniqueSuffix();
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Only a name clash is retried; after the last attempt errno is still EEXIST for the caller to
    // map.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void RemoveStaleTemporaries(int dirFd) {
  // A descriptor of its own: listing moves the read position.
  const int listing = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  std::vector<std::string> stale;
  // Names are collected first, so the folder does not change while it is being listed.
  ForEachEntry(listing, [&](const char* name) {
    if (IsTemporaryName(name)) stale.emplace_back(name);
  });
  ::close(listing);
  for (const std::string& name : stale) {
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno == EISDIR) ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
  }
}

int MoveValueFileAside(int dirFd) {
  // On a regular file this fails with ENOTDIR and changes nothing, so the rename below gets its
  // turn.
  if (::unlinkat(dirFd, kValuesFile, AT_REMOVEDIR) == 0) return kErrorSuccess;  // an empty folder keeps nothing
  if (::renameat(dirFd, kValuesFile, dirFd, kCorruptFile) == 0) return kErrorSuccess;
  // These errors mean that a folder is involved and the plain name cannot be replaced, so a unique
  // one is tried; a regular file there was simply replaced.
  if (errno != EISDIR && errno != ENOTDIR && errno != ENOTEMPTY && errno != EEXIST) return ErrorFromErrno(errno);
  const std::string aside = std::string(kCorruptFile) + "." + UniqueSuffix();
  if (::renameat(dirFd, kValuesFile, dirFd, aside.c_str()) != 0) return ErrorFromErrno(errno);
  return kErrorSuccess;
}

}  // namespace quarrow::platform::detail
