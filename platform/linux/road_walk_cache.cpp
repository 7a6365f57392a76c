// Where the kernel road's program is kept between queries: /run/quarrow,
// a folder only root may write, one file per program build and boot. The
// instructions in it are loaded into the kernel as root, so every step
// refuses what root did not write: a folder or file that is a link, is
// owned by someone else or may be written by group or others.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/file_io.h"
#include "base/owned_fd.h"
#include "platform/linux/road_walk_cache.h"

namespace quarrow::platform::detail {

namespace {

constexpr const char* kRun = "/run";
constexpr const char* kFolder = "quarrow";
constexpr std::size_t kLargestEntry = 1u << 20;
constexpr const char* kEntryPrefix = "road-walk-";

bool OnlyRootWrites(int fd, mode_t type) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == 0 && (st.st_mode & 022) == 0;
}

// The folder, opened without following links, when only root can change
// what is in it; created (root only) when create is set and it is missing.
OwnedFd OpenFolder(bool create) {
  if (geteuid() != 0) return OwnedFd();
  const OwnedFd run(open(kRun, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!run.valid() || !OnlyRootWrites(run.get(), S_IFDIR)) return OwnedFd();
  if (create && mkdirat(run.get(), kFolder, 0700) != 0 && errno != EEXIST) return OwnedFd();
  OwnedFd folder(openat(run.get(), kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid() || !OnlyRootWrites(folder.get(), S_IFDIR)) return OwnedFd();
  return folder;
}

std::string EntryName(const WalkCacheKey& key) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, key.objectHash);
  return std::string(kEntryPrefix) + hash + "-" + key.bootId;
}

// A boot id is 36 characters of hex digits and dashes; anything else is
// not used in a file name.
bool PlainBootId(const std::string& id) {
  if (id.size() != 36) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  }
  return true;
}

}  // namespace

WalkCacheKey CurrentWalkCacheKey(uint64_t objectHash) {
  WalkCacheKey key;
  key.objectHash = objectHash;
  std::string id;
  if (ReadWholeFile(AT_FDCWD, "/proc/sys/kernel/random/boot_id", id) == 0) {
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (PlainBootId(id)) key.bootId = id;
  }
  return key;
}

bool ReadCachedWalk(const WalkCacheKey& key, CachedWalk& out) {
  if (key.bootId.empty()) return false;
  const OwnedFd folder = OpenFolder(false);
  if (!folder.valid()) return false;
  const OwnedFd entry(openat(folder.get(), EntryName(key).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!entry.valid() || !OnlyRootWrites(entry.get(), S_IFREG)) return false;
  std::string bytes;
  if (ReadAll(entry.get(), bytes, kLargestEntry) != 0) return false;
  CachedWalk walk;
  if (!DecodeCachedWalk(bytes, walk) || walk.key != key) return false;
  out = std::move(walk);
  return true;
}

void StoreCachedWalk(const CachedWalk& walk) {
  if (walk.key.bootId.empty()) return;
  const OwnedFd folder = OpenFolder(true);
  if (!folder.valid()) return;
  const std::string name = EntryName(walk.key);
  // Entries of earlier boots (where /run outlives a boot) are of no use
  // any more; other builds of this boot (an installed one beside one being
  // built) keep theirs.
  if (const int listed = dup(folder.get()); listed >= 0) {
    if (DIR* dir = fdopendir(listed)) {
      while (const dirent* e = readdir(dir)) {
        const std::string_view entry(e->d_name);
        if (entry.starts_with(kEntryPrefix) && !entry.ends_with(walk.key.bootId))
          unlinkat(folder.get(), e->d_name, 0);
      }
      closedir(dir);
    } else {
      close(listed);
    }
  }
  const std::string temp = "." + name + "." + std::to_string(getpid());
  unlinkat(folder.get(), temp.c_str(), 0);
  OwnedFd out(openat(folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return;
  CommitReplacement(std::move(out), folder.get(), temp.c_str(), name.c_str(), EncodeCachedWalk(walk));
}

}  // namespace quarrow::platform::detail
