// The descriptor scan's view of every process from the kernel road, and
// the two per-process readers that answer from it (or from /proc when
// there is no snapshot).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <vector>

#include "platform/fd_scan.h"
#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/mapped_array.h"
#include "platform/linux/road_taken.h"
#include "platform/linux/road_wanted.h"
#include "platform/process_class.h"
#include "platform/scan_road.h"

namespace quarrow::platform {

namespace {

constexpr uint32_t kFmodeRead = 0x1;
constexpr uint32_t kFmodeWrite = 0x2;

// One object as the snapshot keeps it.
struct ObjectRecord {
  uint64_t ino = 0;
  int32_t slot = 0;       // descriptor number, or ROAD_SLOT_*
  uint32_t dev = 0;       // kernel encoding
  uint32_t mountId = 0;
  uint32_t nlink = 0;
  uint32_t flags = 0;     // as /proc tells them: see OpenFlags
  uint16_t mode = 0;
  bool statThroughProc = false;
};
static_assert(sizeof(ObjectRecord) == 32);

// One file mapping as the snapshot keeps it.
struct MappingRecord {
  uint64_t ino = 0;
  uint32_t dev = 0;      // kernel encoding
  uint32_t mountId = 0;  // 0: its name comes from another place
  uint32_t nlink = 0;
  bool executable = false;
  bool statThroughProc = false;
};

struct Process {
  uint32_t pid = 0;
  bool kernelThread = false;
  std::size_t firstFd = 0, fdCount = 0;
  std::size_t firstMap = 0, mapCount = 0;
  ObjectRecord links[3];  // cwd, root, exe
  bool hasLink[3] = {false, false, false};
};

// What the /proc road reads as a descriptor's open flags: the mode of its
// /proc link for one that cannot write (read-only or path-only), fdinfo's
// flags for a writable one.
uint32_t OpenFlags(const road_record& r) {
  if ((r.obj.fmode & kFmodeWrite) != 0) return r.obj.flags;
  return (r.obj.fmode & kFmodeRead) != 0 ? static_cast<uint32_t>(O_RDONLY) : static_cast<uint32_t>(O_PATH);
}

ObjectRecord ToObject(const road_record& r) {
  ObjectRecord o;
  o.ino = r.ino;
  o.slot = r.slot;
  o.dev = r.dev;
  o.mountId = r.mnt_id;
  o.nlink = r.nlink;
  o.flags = r.slot >= 0 ? OpenFlags(r) : 0;
  o.mode = static_cast<uint16_t>(r.obj.mode);
  o.statThroughProc = detail::StatDiffersOnFileSystem(r.magic);
  return o;
}

// Pipes, anonymous inodes and pidfds: the scan counts them among the
// system's descriptors and looks no further at them (a socket it may
// match by its binding), so the snapshot counts them instead of keeping
// them, a third of the descriptors on some servers.
bool CountedOnly(const road_record& r) {
  return r.magic == ROAD_PIPEFS_MAGIC || r.magic == ROAD_ANON_INODE_FS_MAGIC || r.magic == ROAD_PID_FS_MAGIC;
}

FileIdentity ToIdentity(const ObjectRecord& o) {
  FileIdentity id;
  id.dev = detail::UserDevice(o.dev);
  id.ino = o.ino;
  id.mode = o.mode;
  id.nlink = o.nlink;
  id.mountId = o.mountId;
  id.hasMountId = true;
  return id;
}

int LinkIndex(const char* name) {
  const std::string_view n(name);
  return n == "cwd" ? 0 : n == "root" ? 1 : n == "exe" ? 2 : -1;
}

}  // namespace

struct KernelSnapshot::Data {
  std::vector<uint32_t> pids;        // the kernel's processes, ascending, as processes
  std::vector<uint32_t> listed;      // and those /proc lists besides: see AddProcessesOnlyProcLists
  std::vector<Process> processes;  // by pid, as pids
  detail::MappedArray<ObjectRecord> fds;
  detail::MappedArray<MappingRecord> mappings;  // per process in order
  std::vector<uint64_t> wanted;      // stat form
  // The mount of a focused mapping pass's directory, whose other mappings
  // it left out; 0 when it left out none on the devices of interest.
  uint32_t mappingsBelowMount = 0;
  uint64_t leftOut = 0;              // descriptors a focused walk left out
  uint64_t countedOnly = 0;          // pipes, anonymous inodes, pidfds: see CountedOnly

  Process* Find(uint32_t pid) {
    const auto it = std::lower_bound(pids.begin(), pids.end(), pid);
    return it != pids.end() && *it == pid ? &processes[static_cast<std::size_t>(it - pids.begin())] : nullptr;
  }
  const Process* Find(uint32_t pid) const { return const_cast<Data*>(this)->Find(pid); }
};

namespace {

class SnapshotBuilder {
 public:
  explicit SnapshotBuilder(KernelSnapshot::Data& data) : data_(data) {}

  void Take(const road_record* records, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Add(records[i]);
  }

  // Processes come first, in the order the walk met them; they are put in
  // PID order before descriptors and mappings arrive.
  void Add(const road_record& r) {
    if (IsTallyMark(r.slot)) {
      Tally(r);
      return;
    }
    if (r.slot >= 0) ++reported_;
    if (r.slot == ROAD_SLOT_PROCESS) {
      Process p;
      p.pid = r.pid;
      p.kernelThread = (r.obj.flags & ROAD_PROCESS_KERNEL_THREAD) != 0 || r.pid == 2;
      data_.processes.push_back(p);
      return;
    }
    if (r.slot < 0 && r.slot >= ROAD_SLOT_EXE) {
      if (!data_.processes.empty() && data_.processes.back().pid == r.pid) {
        Process& p = data_.processes.back();
        const int index = -r.slot - 1;
        p.links[index] = ToObject(r);
        p.hasLink[index] = true;
      }
      return;
    }
    if (!sorted_) SortProcesses();
    Process* p = Current(r.pid);
    if (p == nullptr) return;  // born after the process pass: the /proc road would not see it either
    if (r.slot >= 0) {
      if (CountedOnly(r)) {
        ++data_.countedOnly;
        return;
      }
      if (p->fdCount == 0) p->firstFd = data_.fds.size();
      data_.fds.push_back(ToObject(r));
      ++p->fdCount;
    }
  }

  // Runs beside Take, on another thread: only collects.
  void TakeMappings(const road_record* records, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const road_record& r = records[i];
      mapped_.push_back(MappedOn{r.pid, MappingRecord{r.ino, r.dev, r.mnt_id, r.nlink, r.slot == ROAD_SLOT_MAP_EXEC,
                                                      detail::StatDiffersOnFileSystem(r.magic)}});
    }
  }

  void Finish() {
    data_.leftOut = met_ > reported_ + passedOver_ ? met_ - reported_ - passedOver_ : 0;
    if (!sorted_) SortProcesses();
    current_ = nullptr;
    for (const MappedOn& m : mapped_) {
      Process* p = Current(m.pid);
      if (p == nullptr) continue;
      if (p->mapCount == 0) p->firstMap = data_.mappings.size();
      data_.mappings.push_back(m.mapping);
      ++p->mapCount;
    }
  }

 private:
  void SortProcesses() {
    std::sort(data_.processes.begin(), data_.processes.end(),
              [](const Process& a, const Process& b) { return a.pid < b.pid; });
    data_.pids.reserve(data_.processes.size());
    for (const Process& p : data_.processes) data_.pids.push_back(p.pid);
    sorted_ = true;
  }

  // The marks of a counting descriptor pass: each iterator's come in its
  // own records' order, the first object's mark before its count.
  void Tally(const road_record& r) {
    if (r.slot == ROAD_SLOT_FIRST_MET) {
      firstMet_ = true;
    } else if (r.slot == ROAD_SLOT_PASSED_OVER) {
      ++passedOver_;
    } else {
      if (firstMet_) met_ += r.ino + 1;
      firstMet_ = false;
    }
  }

  Process* Current(uint32_t pid) {
    if (current_ == nullptr || current_->pid != pid) current_ = data_.Find(pid);
    return current_;
  }

  struct MappedOn {
    uint32_t pid;
    MappingRecord mapping;
  };
  KernelSnapshot::Data& data_;
  detail::MappedArray<MappedOn> mapped_;
  bool sorted_ = false;
  Process* current_ = nullptr;
  bool firstMet_ = false;
  uint64_t met_ = 0, reported_ = 0, passedOver_ = 0;
};

}  // namespace

KernelSnapshot::KernelSnapshot(std::unique_ptr<Data> data) : data_(std::move(data)) {}
KernelSnapshot::~KernelSnapshot() = default;

namespace {

// The kernel's encoding of a device number; false when it has none.
bool KernelDevice(uint64_t dev, uint32_t& out) {
  const uint64_t major = major(dev), minor = minor(dev);
  if (major >= (1u << 12) || minor >= (1u << 20)) return false;
  out = static_cast<uint32_t>(major << 20 | minor);
  return true;
}

// The places of a focus as the two passes' programs take them; a pass
// whose places the programs cannot hold gets no keys and stays whole.
bool PlacesOf(const WalkFocus& focus, detail::WantedPlaces& files, detail::WantedPlaces& mappings) {
  if (!focus.inodes.empty()) {
    files = detail::WantedPlaces{ROAD_PLACE_ANYWHERE | ROAD_PLACE_TALLY, {0}};
    mappings = detail::WantedPlaces{ROAD_PLACE_ANYWHERE, {0}};
    files.inodes = mappings.inodes = focus.inodes;
    return true;
  }
  bool fits = focus.mounts.size() <= ROAD_PLACE_SLOTS && (!focus.below || focus.belowMount <= UINT32_MAX);
  for (const uint64_t mount : focus.mounts) {
    fits = fits && mount <= UINT32_MAX;
    if (fits) files.keys.push_back(static_cast<uint32_t>(mount));
  }
  if (!fits) files.keys.clear();
  fits = focus.devices.size() <= ROAD_PLACE_SLOTS;
  for (const uint64_t dev : focus.devices) {
    uint32_t kernelDev = 0;
    fits = fits && KernelDevice(dev, kernelDev);
    if (fits) mappings.keys.push_back(kernelDev);
  }
  if (!fits) mappings.keys.clear();
  files.how = ROAD_PLACE_BY_MOUNT | ROAD_PLACE_TALLY;
  mappings.how = ROAD_PLACE_BY_DEVICE;
  if (focus.below) {
    files.dirMount = mappings.dirMount = focus.belowMount;
    files.dirInode = mappings.dirInode = focus.belowInode;
  }
  return true;
}

}  // namespace

namespace {

// A process /proc lists that the kernel's walk did not hand over (on one
// machine its PID 1, outside the reader's user namespace, never comes out
// of the task iterator) is read through /proc like on the other road:
// found there, or said to be unreadable, never silently missed. A process
// born after the walk is read so too.
void AddProcessesOnlyProcLists(KernelSnapshot::Data& data) {
  std::vector<uint32_t> listed;
  data.listed = data.pids;
  if (!ListProcessIds(listed)) return;
  std::sort(listed.begin(), listed.end());
  std::vector<uint32_t> merged;
  merged.reserve(std::max(listed.size(), data.pids.size()));
  std::set_union(data.pids.begin(), data.pids.end(), listed.begin(), listed.end(), std::back_inserter(merged));
  data.listed = std::move(merged);
}

}  // namespace

std::unique_ptr<KernelSnapshot> KernelSnapshot::Take(const WalkFocusSource& focus) {
  if (!KernelRoadWanted()) return nullptr;
  auto data = std::make_unique<Data>();
  SnapshotBuilder builder(*data);
  detail::PlacesSource places;
  if (focus) {
    places = [&focus, &data](detail::WantedPlaces& files, detail::WantedPlaces& mappings) {
      WalkFocus wanted;
      if (!focus(wanted) || !PlacesOf(wanted, files, mappings)) return false;
      data->mappingsBelowMount = wanted.below ? static_cast<uint32_t>(wanted.belowMount) : 0;
      return true;
    };
  }
  if (!detail::ReadTaskRecords(
          [&](const road_record* records, std::size_t count) { builder.Take(records, count); },
          [&](const road_record* records, std::size_t count) { builder.TakeMappings(records, count); },
          detail::FilePass::kChosen, nullptr, {}, nullptr, places))
    return nullptr;
  builder.Finish();
  AddProcessesOnlyProcLists(*data);
  detail::NoteKernelRoadTaken();
  return std::make_unique<KernelSnapshot>(std::move(data));
}

const std::vector<uint32_t>& KernelSnapshot::pids() const { return data_->listed; }

uint64_t KernelSnapshot::DescriptorsLeftOut() const { return data_->leftOut; }

uint64_t KernelSnapshot::DescriptorsCountedOnly() const { return data_->countedOnly; }

void KernelSnapshot::WantMappingsOn(uint64_t dev) {
  if (std::find(data_->wanted.begin(), data_->wanted.end(), dev) == data_->wanted.end()) data_->wanted.push_back(dev);
}

// ---- descriptors ----

RoadFdTable RoadFdTable::Open(const KernelSnapshot* snapshot, uint32_t pid, int* error) {
  RoadFdTable table;
  table.pid_ = pid;
  table.snapshot_ = snapshot;
  int err = 0;
  if (snapshot == nullptr) {
    table.dir_ = FdDirectory::Open(pid, &err);
  } else if (const Process* p = snapshot->data().Find(pid)) {
    table.process_ = static_cast<std::size_t>(p - snapshot->data().processes.data());
  } else {
    table.snapshot_ = nullptr;  // not in the kernel's walk: read through /proc
    table.dir_ = FdDirectory::Open(pid, &err);
  }
  if (error != nullptr) *error = err;
  return table;
}

bool RoadFdTable::valid() const { return snapshot_ != nullptr || dir_.valid(); }

const FdDirectory* RoadFdTable::Directory() const {
  if (snapshot_ != nullptr && !dir_.valid() && dirError_ == 0) {
    dir_ = FdDirectory::Open(pid_, &dirError_);
    if (dirError_ == 0 && !dir_.valid()) dirError_ = EBADF;
  }
  return dir_.valid() ? &dir_ : nullptr;
}

int RoadFdTable::List(std::vector<int>& fds) const {
  if (snapshot_ == nullptr) return dir_.List(fds);
  fds.clear();
  const KernelSnapshot::Data& data = snapshot_->data();
  const Process& p = data.processes[process_];
  fds.reserve(p.fdCount);
  for (std::size_t i = 0; i < p.fdCount; ++i) fds.push_back(data.fds[p.firstFd + i].slot);
  return 0;
}

namespace {

const ObjectRecord* FindFd(const KernelSnapshot::Data& data, const Process& p, int fd) {
  const auto begin = data.fds.begin() + static_cast<std::ptrdiff_t>(p.firstFd);
  const auto end = begin + static_cast<std::ptrdiff_t>(p.fdCount);
  const auto it = std::lower_bound(begin, end, fd, [](const ObjectRecord& o, int n) { return o.slot < n; });
  return it != end && it->slot == fd ? &*it : nullptr;
}

}  // namespace

int RoadFdTable::Stat(int fd, FileIdentity& out) const {
  if (snapshot_ == nullptr) return dir_.Stat(fd, out);
  const ObjectRecord* o = FindFd(snapshot_->data(), snapshot_->data().processes[process_], fd);
  if (o == nullptr) return ENOENT;
  if (o->statThroughProc) {
    const FdDirectory* dir = Directory();
    return dir != nullptr ? dir->Stat(fd, out) : dirError_;
  }
  out = ToIdentity(*o);
  return 0;
}

int RoadFdTable::ReadLink(int fd, std::string& out) const {
  const FdDirectory* dir = snapshot_ == nullptr ? &dir_ : Directory();
  if (dir == nullptr) {
    out.clear();
    return dirError_;
  }
  return dir->ReadLink(fd, out);
}

int RoadFdTable::ReadFlags(int fd, uint32_t& flags) const {
  if (snapshot_ == nullptr) return dir_.ReadFlags(fd, flags);
  const ObjectRecord* o = FindFd(snapshot_->data(), snapshot_->data().processes[process_], fd);
  if (o == nullptr) return ENOENT;
  flags = o->flags;
  return 0;
}

bool RoadFdTable::IsKernelThread() const {
  if (snapshot_ == nullptr) return platform::IsKernelThread(pid_);
  return snapshot_->data().processes[process_].kernelThread;
}

// ---- working and root directories, executable, mappings ----

RoadProcessView RoadProcessView::Open(const KernelSnapshot* snapshot, uint32_t pid, int* error) {
  RoadProcessView view;
  view.pid_ = pid;
  view.snapshot_ = snapshot;
  int err = 0;
  if (snapshot == nullptr) {
    view.dir_ = ProcessDirectory::Open(pid, &err);
  } else if (const Process* p = snapshot->data().Find(pid)) {
    view.process_ = static_cast<std::size_t>(p - snapshot->data().processes.data());
  } else {
    view.snapshot_ = nullptr;  // not in the kernel's walk: read through /proc
    view.dir_ = ProcessDirectory::Open(pid, &err);
  }
  if (error != nullptr) *error = err;
  return view;
}

bool RoadProcessView::valid() const { return snapshot_ != nullptr || dir_.valid(); }

const ProcessDirectory* RoadProcessView::Directory() const {
  if (snapshot_ != nullptr && !dir_.valid() && dirError_ == 0) {
    dir_ = ProcessDirectory::Open(pid_, &dirError_);
    if (dirError_ == 0 && !dir_.valid()) dirError_ = EBADF;
  }
  return dir_.valid() ? &dir_ : nullptr;
}

int RoadProcessView::StatLink(const char* name, FileIdentity& out) const {
  if (snapshot_ == nullptr) return dir_.StatLink(name, out);
  const int index = LinkIndex(name);
  const Process& p = snapshot_->data().processes[process_];
  if (index < 0 || !p.hasLink[index]) return ENOENT;
  if (p.links[index].statThroughProc) {
    const ProcessDirectory* dir = Directory();
    return dir != nullptr ? dir->StatLink(name, out) : dirError_;
  }
  out = ToIdentity(p.links[index]);
  return 0;
}

int RoadProcessView::ReadLink(const char* name, std::string& out) const {
  const ProcessDirectory* dir = snapshot_ == nullptr ? &dir_ : Directory();
  if (dir == nullptr) {
    out.clear();
    return dirError_;
  }
  return dir->ReadLink(name, out);
}

namespace {

// A mapping on one of the devices of interest.
bool Wanted(const KernelSnapshot::Data& data, const MappingRecord& m) {
  const uint64_t dev = detail::UserDevice(m.dev);
  return std::find(data.wanted.begin(), data.wanted.end(), dev) != data.wanted.end();
}

}  // namespace

int RoadProcessView::ReadMappings(std::vector<MappedFile>& out) const {
  if (snapshot_ == nullptr) return dir_.ReadMappings(out);
  out.clear();
  // Only a process that maps something on a device of interest can match;
  // its mappings are read with their names from /proc/PID/maps.
  const KernelSnapshot::Data& data = snapshot_->data();
  const Process& p = data.processes[process_];
  bool wanted = false;
  for (std::size_t i = 0; i < p.mapCount && !wanted; ++i) wanted = Wanted(data, data.mappings[p.firstMap + i]);
  if (!wanted) return 0;
  const ProcessDirectory* dir = Directory();
  return dir != nullptr ? dir->ReadMappings(out) : dirError_;
}

// maps names an object by its first mapping, so a mapping the walk left
// out could give it another name: only a walk that left out no mapping of
// a reported object may stand in for it. One focused below a directory
// left out mappings of the directory's own mount alone; a single-named
// file has one name on its mount, and is below the directory through
// every mapping there or through none.
bool RoadProcessView::KernelMappings(std::vector<MappedObject>& out) const {
  out.clear();
  if (snapshot_ == nullptr) return false;
  const KernelSnapshot::Data& data = snapshot_->data();
  const Process& p = data.processes[process_];
  for (std::size_t i = 0; i < p.mapCount; ++i) {
    const MappingRecord& m = data.mappings[p.firstMap + i];
    if (m.statThroughProc) return false;
    if (!Wanted(data, m) || m.ino == 0) continue;
    if (m.mountId == 0) return false;
    if (data.mappingsBelowMount != 0 && (m.mountId != data.mappingsBelowMount || m.nlink != 1)) return false;
    const uint64_t dev = detail::UserDevice(m.dev);
    const auto seen =
        std::find_if(out.begin(), out.end(), [&](const MappedObject& o) { return o.dev == dev && o.ino == m.ino; });
    if (seen == out.end()) out.push_back(MappedObject{dev, m.ino, m.mountId, m.nlink, m.executable});
    else if (seen->mountId != m.mountId) return false;
    else seen->executable = seen->executable || m.executable;
  }
  return true;
}

}  // namespace quarrow::platform
