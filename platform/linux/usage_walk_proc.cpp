#include "platform/linux/usage_walk.h"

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
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/errno_map.h"
#include "platform/fd_scan.h"
#include "platform/process_class.h"
#include "platform/scan_threads.h"
#include "platform/usage_index.h"
#include "platform/linux/dir_entries.h"
#include "platform/linux/fs_read.h"
#include "platform/linux/maps_line.h"

namespace quarrow::platform::detail {

bool StatInode(int dirFd, const char* name, uint64_t& dev, uint64_t& ino) {
  struct statx sx;  // NOLINT: filled whole by a successful call
  // Only the inode is asked for, without revalidation, so a descriptor on
  // a network mount does not cost a server round trip.
  if (statx(dirFd, name, AT_STATX_DONT_SYNC, STATX_INO, &sx) != 0) return false;
  dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  ino = sx.stx_ino;
  return true;
}

namespace {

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
  for (const auto& m : ReadMountTable()) {
    if (m.fsType == "btrfs" || m.fsType == "bcachefs") continue;
    rule.exact.insert(static_cast<uint64_t>(m.device));
  }
  return rule;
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
  Walker(const MapsDeviceRule& rule, UseRun& out) : rule_(rule), out_(out) {}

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
    if (StatInode(procFd, "cwd", dev, ino)) Add(dev, ino, pid, kUseCwd);
    if (StatInode(procFd, "root", dev, ino)) Add(dev, ino, pid, kUseRoot);
    if (StatInode(procFd, "exe", dev, ino)) Add(dev, ino, pid, kUseExe);
  }

  void AddDescriptors(int procFd, uint32_t pid) {
    const int fdDirFd = openat(procFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0) {
      NoteUnread(errno, pid);
      return;  // not ours to read, or gone
    }
    uint64_t dev = 0, ino = 0;
    bool refused = false;
    ForEachEntry(fdDirFd, [&](const char* name) {
      if (name[0] == '.') return;
      if (StatInode(fdDirFd, name, dev, ino)) Add(dev, ino, pid, DescriptorNumber(name));
      else refused = refused || errno == EACCES || errno == EPERM;
    });
    if (refused) ++denied_;  // listed, but what the descriptors are was not told
    close(fdDirFd);
  }

  void AddMappings(int procFd, uint32_t pid) {
    if (ReadWholeFile(procFd, "maps", maps_) != 0) return;
    lines_.clear();
    ForEachMapLine(maps_, [&](const MapLine& line) {
      if (line.ino != 0) lines_.push_back(line);
    });
    // A file is usually mapped in several pieces: keep the first of each,
    // executable when any piece is.
    const auto sameFile = [](const MapLine& a, const MapLine& b) { return a.dev == b.dev && a.ino == b.ino; };
    std::stable_sort(lines_.begin(), lines_.end(), [](const MapLine& a, const MapLine& b) {
      return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    });
    for (std::size_t i = 0; i < lines_.size();) {
      const MapLine& line = lines_[i];
      bool executable = false;
      for (; i < lines_.size() && sameFile(lines_[i], line); ++i) executable = executable || lines_[i].executable;
      const int32_t way = executable ? kUseMapExecutable : kUseMapData;
      Add(line.dev, line.ino, pid, way);
      if (!rule_.IsExact(line.dev)) AddMappedFile(procFd, pid, line, way);
    }
  }

  // The file behind a mapping as stat sees it (needs the right to follow
  // map_files links; without it the maps numbers are all there is).
  void AddMappedFile(int procFd, uint32_t pid, const MapLine& line, int32_t way) {
    char name[64];
    std::snprintf(name, sizeof name, "map_files/%llx-%llx", static_cast<unsigned long long>(line.start),
                  static_cast<unsigned long long>(line.end));
    uint64_t dev = 0, ino = 0;
    if (StatInode(procFd, name, dev, ino) && (dev != line.dev || ino != line.ino)) Add(dev, ino, pid, way);
  }

  const MapsDeviceRule& rule_;
  UseRun& out_;
  std::string maps_;
  std::vector<MapLine> lines_;
  int32_t denied_ = 0;
  int resourceError_ = 0;
};

}  // namespace

bool WalkProcUses(int threads, UsageWalk& out) {
  std::vector<uint32_t> pids;
  if (!ListProcessIds(pids)) {
    // Without the list of processes nobody's uses are known: the walk
    // reports it as the shortage that hid every process, never as a
    // system where nothing is open.
    const int err = errno != 0 ? errno : EIO;
    out.parts.clear();
    out.denied = 0;
    out.resourceError = err;
    return true;
  }
  return WalkProcUsesOf(pids, threads, out);
}

bool WalkProcUsesOf(const std::vector<uint32_t>& pids, int threads, UsageWalk& out) {
  if (threads <= 0) threads = static_cast<int>(ProcWalkThreads(pids.size()));
  const uint32_t self = static_cast<uint32_t>(getpid());
  const MapsDeviceRule rule = LoadMapsDeviceRule();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<int32_t> deniedCount{0};
  std::atomic<int> firstResourceError{0};
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), std::max<std::size_t>(1, pids.size() / 16));
  std::vector<UseRun>& parts = out.parts;
  parts.clear();
  parts.resize(workers);
  auto work = [&](std::size_t slot) {
    try {
      Walker walker(rule, parts[slot]);
      for (std::size_t i = next++; i < pids.size(); i = next++) {
        if (pids[i] != self) walker.AddProcess(pids[i]);
      }
      deniedCount += walker.denied();
      int none = 0;
      if (walker.resourceError() != 0) firstResourceError.compare_exchange_strong(none, walker.resourceError());
      // Each part is sorted on its own thread and stays a part of its
      // own: a process is in one part only, so a probe looks into each
      // (a handful) instead of the walk merging them into a copy.
      UseRun& part = parts[slot];
      std::sort(part.begin(), part.end());
      part.resize_down(static_cast<std::size_t>(std::unique(part.begin(), part.end()) - part.begin()));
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
  out.denied = deniedCount.load();
  out.resourceError = firstResourceError.load();
  return true;
}

}  // namespace quarrow::platform::detail
