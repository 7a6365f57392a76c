#include "platform/usage_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/errno_map.h"
#include "platform/fd_scan.h"
#include "platform/process_class.h"
#include "platform/linux/dir_entries.h"
#include "platform/linux/fs_read.h"
#include "platform/linux/maps_line.h"

namespace quarrow::platform {

namespace {

std::atomic<uint64_t> gBuildCount{0};

// The way fills what would otherwise be padding: a use costs 24 bytes
// with or without it.
struct Use {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t pid = 0;
  int32_t way = 0;
  auto operator<=>(const Use&) const = default;
};
static_assert(sizeof(Use) == 24);

// Devices whose numbers in /proc/PID/maps cannot be trusted to equal what
// stat reports for the same file: unknown to the mount table (a stacked
// file system's lower layer on older kernels), or file systems that hand
// out a device per subvolume. Mappings on them are also identified through
// map_files. On ext4, tmpfs and overlay with a current kernel the maps
// numbers equal stat's, so most mappings cost no system call at all.
struct MapsDeviceRule {
  std::unordered_set<uint64_t> exact;
  bool IsExact(uint64_t dev) const { return exact.count(dev) != 0; }
};

MapsDeviceRule LoadMapsDeviceRule() {
  MapsDeviceRule rule;
  for (const auto& m : detail::ReadMountTable()) {
    if (m.fsType == "btrfs" || m.fsType == "bcachefs") continue;
    rule.exact.insert(static_cast<uint64_t>(m.device));
  }
  return rule;
}

bool StatAt(int dirFd, const char* name, uint64_t& dev, uint64_t& ino) {
  struct statx sx;  // NOLINT: filled whole by a successful call
  // Only the inode is asked for, without revalidation, so a descriptor on
  // a network mount does not cost a server round trip.
  if (statx(dirFd, name, AT_STATX_DONT_SYNC, STATX_INO, &sx) != 0) return false;
  dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  ino = sx.stx_ino;
  return true;
}

// The number of a /proc/PID/fd entry (the kernel lists only numbers).
int32_t DescriptorNumber(const char* name) {
  int32_t fd = 0;
  for (; *name >= '0' && *name <= '9'; ++name) fd = fd * 10 + (*name - '0');
  return fd;
}

// A process that exited while it was being read.
bool Vanished(int err) { return err == ENOENT || err == ESRCH; }

// This process ran out of something: what it could not read is unknown,
// not free.
bool OutOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

class Walker {
 public:
  Walker(const MapsDeviceRule& rule, std::vector<Use>& out) : rule_(rule), out_(out) {}

  // Processes whose descriptors could not be read (not ours and this
  // process lacks the privilege, or descriptors ran out); kernel threads
  // hold nothing and are not counted.
  int32_t denied() const { return denied_; }
  int resourceError() const { return resourceError_; }

  void AddProcess(uint32_t pid) {
    char name[32];
    std::snprintf(name, sizeof name, "/proc/%u", pid);
    const int procFd = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0) {
      NoteUnread(errno, pid);
      return;
    }
    AddLinks(procFd, pid);
    AddDescriptors(procFd, pid);
    AddMappings(procFd, pid);
    close(procFd);
  }

 private:
  void Add(uint64_t dev, uint64_t ino, uint32_t pid, int32_t way) { out_.push_back(Use{dev, ino, pid, way}); }

  void NoteUnread(int err, uint32_t pid) {
    if (Vanished(err)) return;
    if (OutOfResources(err)) {
      if (resourceError_ == 0) resourceError_ = err;
      ++denied_;
      return;
    }
    if (!IsKernelThread(pid)) ++denied_;
  }

  void AddLinks(int procFd, uint32_t pid) {
    uint64_t dev = 0, ino = 0;
    if (StatAt(procFd, "cwd", dev, ino)) Add(dev, ino, pid, kUseCwd);
    if (StatAt(procFd, "root", dev, ino)) Add(dev, ino, pid, kUseRoot);
    if (StatAt(procFd, "exe", dev, ino)) Add(dev, ino, pid, kUseExe);
  }

  void AddDescriptors(int procFd, uint32_t pid) {
    const int fdDirFd = openat(procFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0) {
      NoteUnread(errno, pid);
      return;  // not ours to read, or gone
    }
    uint64_t dev = 0, ino = 0;
    bool refused = false;
    detail::ForEachEntry(fdDirFd, [&](const char* name) {
      if (name[0] == '.') return;
      if (StatAt(fdDirFd, name, dev, ino)) Add(dev, ino, pid, DescriptorNumber(name));
      else refused = refused || errno == EACCES || errno == EPERM;
    });
    if (refused) ++denied_;  // listed, but what the descriptors are was not told
    close(fdDirFd);
  }

  void AddMappings(int procFd, uint32_t pid) {
    if (detail::ReadWholeFile(procFd, "maps", maps_) != 0) return;
    lines_.clear();
    detail::ForEachMapLine(maps_, [&](const detail::MapLine& line) {
      if (line.ino != 0) lines_.push_back(line);
    });
    // A file is usually mapped in several pieces: keep the first of each,
    // executable when any piece is.
    const auto sameFile = [](const detail::MapLine& a, const detail::MapLine& b) { return a.dev == b.dev && a.ino == b.ino; };
    std::stable_sort(lines_.begin(), lines_.end(), [](const detail::MapLine& a, const detail::MapLine& b) {
      return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    });
    for (std::size_t i = 0; i < lines_.size();) {
      const detail::MapLine& line = lines_[i];
      bool executable = false;
      for (; i < lines_.size() && sameFile(lines_[i], line); ++i) executable = executable || lines_[i].executable;
      const int32_t way = executable ? kUseMapExecutable : kUseMapData;
      Add(line.dev, line.ino, pid, way);
      if (!rule_.IsExact(line.dev)) AddMappedFile(procFd, pid, line, way);
    }
  }

  // The file behind a mapping as stat sees it (needs the right to follow
  // map_files links; without it the maps numbers are all there is).
  void AddMappedFile(int procFd, uint32_t pid, const detail::MapLine& line, int32_t way) {
    char name[64];
    std::snprintf(name, sizeof name, "map_files/%llx-%llx", static_cast<unsigned long long>(line.start),
                  static_cast<unsigned long long>(line.end));
    uint64_t dev = 0, ino = 0;
    if (StatAt(procFd, name, dev, ino) && (dev != line.dev || ino != line.ino)) Add(dev, ino, pid, way);
  }

  const MapsDeviceRule& rule_;
  std::vector<Use>& out_;
  std::string maps_;
  std::vector<detail::MapLine> lines_;
  int32_t denied_ = 0;
  int resourceError_ = 0;
};

// Most of the walk is the kernel resolving /proc descriptor links, which
// scales with the threads doing it. Measured with 200 processes x 200
// descriptors on 8 cores (bench_usage_index): one thread 116 ms, two 60,
// four 35, six 26, eight 21; twelve or sixteen no better than eight.
int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, 8u));
}

}  // namespace

struct UsageIndex::Data {
  int threads = 1;
  bool built = false;
  int32_t denied = 0;
  int resourceError = 0;
  std::vector<Use> uses;  // sorted, unique
};

UsageIndex::UsageIndex(int threads) : data_(std::make_unique<Data>()) {
  data_->threads = threads > 0 ? threads : DefaultThreads();
}

UsageIndex::~UsageIndex() = default;

bool UsageIndex::built() const { return data_->built; }

uint64_t UsageIndex::BuildCount() { return gBuildCount.load(); }

namespace {

// Walks every process; each worker collects into its own vector. Returns
// false only when memory ran out.
bool Walk(int threads, std::vector<Use>& uses, int32_t& denied, int& resourceError) {
  std::vector<uint32_t> pids;
  ListProcessIds(pids);
  const uint32_t self = static_cast<uint32_t>(getpid());
  const MapsDeviceRule rule = LoadMapsDeviceRule();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<int32_t> deniedCount{0};
  std::atomic<int> firstResourceError{0};
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(1, pids.size() / 16));
  std::vector<std::vector<Use>> parts(workers);
  auto work = [&](std::size_t slot) {
    try {
      Walker walker(rule, parts[slot]);
      for (std::size_t i = next++; i < pids.size(); i = next++) {
        if (pids[i] != self) walker.AddProcess(pids[i]);
      }
      deniedCount += walker.denied();
      int none = 0;
      if (walker.resourceError() != 0) firstResourceError.compare_exchange_strong(none, walker.resourceError());
      // Each part is sorted on its own thread; joining sorted parts is
      // then a linear merge instead of one sort of every use.
      std::vector<Use>& part = parts[slot];
      std::sort(part.begin(), part.end());
      part.erase(std::unique(part.begin(), part.end()), part.end());
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t slot = 1; slot < workers; ++slot) {
    try {
      pool.emplace_back(work, slot);
    } catch (const std::system_error&) {
      break;  // fewer threads: the remaining ones take the rest
    }
  }
  work(0);
  for (auto& t : pool) t.join();
  if (failed) return false;
  denied = deniedCount.load();
  resourceError = firstResourceError.load();
  while (parts.size() > 1) {
    std::vector<std::vector<Use>> merged((parts.size() + 1) / 2);
    for (std::size_t i = 0; i < parts.size(); i += 2) {
      if (i + 1 == parts.size()) {
        merged[i / 2] = std::move(parts[i]);
        continue;
      }
      std::vector<Use>& out = merged[i / 2];
      out.reserve(parts[i].size() + parts[i + 1].size());
      std::merge(parts[i].begin(), parts[i].end(), parts[i + 1].begin(), parts[i + 1].end(), std::back_inserter(out));
      std::vector<Use>().swap(parts[i]);
      std::vector<Use>().swap(parts[i + 1]);
    }
    parts = std::move(merged);
  }
  uses = std::move(parts.front());
  uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
  return true;
}

}  // namespace

int UsageIndex::Users(const std::string& path, std::vector<uint32_t>& pids) {
  pids.clear();
  uint64_t dev = 0, ino = 0;
  if (!StatAt(AT_FDCWD, path.c_str(), dev, ino)) return MapErrno(errno);
  return UsersOf(dev, ino, pids);
}

int UsageIndex::UsersOf(uint64_t dev, uint64_t ino, std::vector<uint32_t>& pids) {
  pids.clear();
  std::vector<ObjectUse> uses;
  if (const int error = UsesOf(dev, ino, uses); error != 0) return error;
  try {
    for (const ObjectUse& use : uses) {
      if (pids.empty() || pids.back() != use.pid) pids.push_back(use.pid);
    }
  } catch (const std::bad_alloc&) {
    pids.clear();
    return MapErrno(ENOMEM);
  }
  return 0;
}

int UsageIndex::UsesOfObject(const std::string&, uint64_t dev, uint64_t ino, std::vector<ObjectUse>& uses) {
  return UsesOf(dev, ino, uses);
}

int UsageIndex::UsesOf(uint64_t dev, uint64_t ino, std::vector<ObjectUse>& uses) {
  uses.clear();
  if (!data_->built) {
    try {
      if (!Walk(data_->threads, data_->uses, data_->denied, data_->resourceError)) return MapErrno(ENOMEM);
    } catch (const std::bad_alloc&) {
      return MapErrno(ENOMEM);
    }
    data_->built = true;
    ++gBuildCount;
  }
  const Use low{dev, ino, 0, INT32_MIN};
  try {
    for (auto it = std::lower_bound(data_->uses.begin(), data_->uses.end(), low);
         it != data_->uses.end() && it->dev == dev && it->ino == ino; ++it) {
      uses.push_back(ObjectUse{it->pid, it->way});
    }
  } catch (const std::bad_alloc&) {
    uses.clear();
    return MapErrno(ENOMEM);
  }
  return 0;
}

int32_t UsageIndex::UninspectedProcesses() const { return data_->denied; }

int UsageIndex::ResourceError() const { return data_->resourceError == 0 ? 0 : MapErrno(data_->resourceError); }

}  // namespace quarrow::platform
