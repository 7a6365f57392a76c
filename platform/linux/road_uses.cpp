// The per-file view's uses from the kernel road: the task walk's records
// turned into (device, inode, process, way), as the /proc road records them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/fs_read.h"
#include "platform/linux/road_taken.h"
#include "platform/scan_road.h"
#include "platform/usage_index.h"

namespace quarrow::platform {

namespace {

// Devices whose numbers in /proc/PID/maps the /proc road trusts to be what
// stat says: known to the mount table and not handing out a device per
// subvolume. A mapping on another device is also identified through
// map_files, on both roads.
std::unordered_set<uint64_t> ExactMapDevices() {
  std::unordered_set<uint64_t> exact;
  for (const auto& m : detail::ReadMountTable()) {
    if (m.fsType == "btrfs" || m.fsType == "bcachefs") continue;
    exact.insert(static_cast<uint64_t>(m.device));
  }
  return exact;
}

struct Mapping {
  uint64_t dev;
  uint64_t ino;
  uint64_t start;
  uint64_t end;
  bool executable;
};

class UseBatcher {
 public:
  explicit UseBatcher(KernelUseSink& sink) : sink_(sink) {}
  ~UseBatcher() { Flush(); }
  UseBatcher(const UseBatcher&) = delete;
  UseBatcher& operator=(const UseBatcher&) = delete;

  void Add(uint64_t dev, uint64_t ino, uint32_t pid, int32_t way) {
    batch_[count_++] = KernelUse{dev, ino, pid, way};
    if (count_ == kBatch) Flush();
  }
  void Flush() {
    if (count_ > 0) sink_.Take(batch_, count_);
    count_ = 0;
  }

 private:
  static constexpr std::size_t kBatch = 1024;
  KernelUseSink& sink_;
  KernelUse batch_[kBatch];
  std::size_t count_ = 0;
};

class UseReader {
 public:
  UseReader(KernelUseSink& sink) : out_(sink), self_(static_cast<uint32_t>(getpid())) {}

  void Take(const road_record* records, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const road_record& r = records[i];
      if (r.pid == self_ || r.slot == ROAD_SLOT_PROCESS) continue;
      if (r.slot == ROAD_SLOT_MAP_EXEC || r.slot == ROAD_SLOT_MAP_DATA) {
        continue;
      } else if (detail::StatDiffersOnFileSystem(r.magic)) {
        AddThroughProc(r);
      } else {
        out_.Add(detail::UserDevice(r.dev), r.ino, r.pid, r.slot);
      }
    }
  }

  // Runs beside Take, on another thread: keeps its uses apart until Finish.
  void TakeMappings(const road_record* records, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (records[i].pid != self_) AddMapping(records[i]);
  }

  void Finish() {
    FlushMappings();
    for (const KernelUse& use : mapUses_) out_.Add(use.dev, use.ino, use.pid, use.way);
    out_.Flush();
  }

 private:
  static const char* LinkName(int32_t slot) {
    return slot == ROAD_SLOT_CWD ? "cwd" : slot == ROAD_SLOT_ROOT ? "root" : "exe";
  }

  // The identity stat gives, read as the /proc road reads it.
  void AddThroughProc(const road_record& r) {
    FileIdentity id;
    int err = 0;
    if (r.slot >= 0) {
      if (fdPid_ != r.pid) {
        fds_ = FdDirectory::Open(r.pid, &err);
        fdPid_ = r.pid;
      }
      err = fds_.Stat(r.slot, id);
    } else {
      const ProcessDirectory proc = ProcessDirectory::Open(r.pid, &err);
      if (err == 0) err = proc.StatLink(LinkName(r.slot), id);
    }
    if (err == 0) out_.Add(id.dev, id.ino, r.pid, r.slot);
  }

  void AddMapping(const road_record& r) {
    if (r.pid != mapPid_) FlushMappings();
    mapPid_ = r.pid;
    if (r.ino != 0)
      mappings_.push_back(Mapping{detail::UserDevice(r.dev), r.ino, r.map.start, r.map.end, r.slot == ROAD_SLOT_MAP_EXEC});
  }

  // One use per mapped file of a process: the first piece stands for the
  // file, executable when any piece is.
  void FlushMappings() {
    // Read with the first mappings, on the thread that takes them, so that
    // the walk does not wait for the mount table.
    if (!exactRead_ && !mappings_.empty()) {
      exact_ = ExactMapDevices();
      exactRead_ = true;
    }
    std::stable_sort(mappings_.begin(), mappings_.end(), [](const Mapping& a, const Mapping& b) {
      return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
    });
    for (std::size_t i = 0; i < mappings_.size();) {
      const Mapping& first = mappings_[i];
      bool executable = false;
      for (; i < mappings_.size() && mappings_[i].dev == first.dev && mappings_[i].ino == first.ino; ++i)
        executable = executable || mappings_[i].executable;
      const int32_t way = executable ? kUseMapExecutable : kUseMapData;
      mapUses_.push_back(KernelUse{first.dev, first.ino, mapPid_, way});
      if (exact_.count(first.dev) == 0) AddMappedFile(first, way);
    }
    mappings_.clear();
  }

  void AddMappedFile(const Mapping& m, int32_t way) {
    char name[64];
    std::snprintf(name, sizeof name, "map_files/%llx-%llx", static_cast<unsigned long long>(m.start),
                  static_cast<unsigned long long>(m.end));
    int err = 0;
    const ProcessDirectory proc = ProcessDirectory::Open(mapPid_, &err);
    FileIdentity id;
    if (err == 0 && proc.StatLink(name, id) == 0 && (id.dev != m.dev || id.ino != m.ino))
      mapUses_.push_back(KernelUse{id.dev, id.ino, mapPid_, way});
  }

  UseBatcher out_;
  const uint32_t self_;
  std::unordered_set<uint64_t> exact_;
  bool exactRead_ = false;
  FdDirectory fds_;
  uint32_t fdPid_ = 0;
  std::vector<Mapping> mappings_;
  std::vector<KernelUse> mapUses_;
  uint32_t mapPid_ = 0;
};

}  // namespace

bool WalkKernelUses(KernelUseSink& sink, const std::vector<uint64_t>& wantedInodes, bool* narrowed,
                    std::vector<uint32_t>* listed) {
  UseReader reader(sink);
  if (listed != nullptr) listed->clear();
  const bool walked = detail::ReadTaskRecords(
      [&](const road_record* records, std::size_t count) {
        if (listed != nullptr) {
          for (std::size_t i = 0; i < count; ++i)
            if (records[i].slot == ROAD_SLOT_PROCESS) listed->push_back(records[i].pid);
        }
        reader.Take(records, count);
      },
      [&](const road_record* records, std::size_t count) { reader.TakeMappings(records, count); },
      detail::FilePass::kChosen, nullptr, wantedInodes, narrowed);
  if (!walked) return false;
  if (listed != nullptr) std::sort(listed->begin(), listed->end());
  reader.Finish();
  detail::NoteKernelRoadTaken();
  return true;
}

}  // namespace quarrow::platform
