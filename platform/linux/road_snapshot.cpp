// The descriptor scan's view of every process from the kernel road, and
// the two per-process readers that answer from it (or from /proc when
// there is no snapshot).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <vector>

#include "platform/fd_scan.h"
#include "platform/linux/beside.h"
#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/mapped_array.h"
#include "platform/linux/road_taken.h"
#include "platform/linux/road_wanted.h"
#include "platform/linux/task_walk.h"
#include "platform/process_class.h"
#include "platform/scan_road.h"

namespace quarrow::platform {

// One object as the snapshot keeps it.
struct KernelSnapshot::Object {
  uint64_t ino = 0;
  int32_t slot = 0;       // descriptor number, or ROAD_SLOT_*
  uint32_t dev = 0;       // kernel encoding
  uint32_t mountId = 0;
  uint32_t nlink = 0;
  uint32_t flags = 0;     // as /proc tells them: see OpenFlags
  uint16_t mode = 0;
  bool statThroughProc = false;
};

namespace {

using ObjectRecord = KernelSnapshot::Object;
static_assert(sizeof(ObjectRecord) == 32);

constexpr uint32_t kFmodeRead = 0x1;
constexpr uint32_t kFmodeWrite = 0x2;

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

// What the records of a counting descriptor pass add up to. The marks
// come in each iterator's own records' order, the first object's mark
// before its count.
struct DescriptorTally {
  uint64_t met = 0, reported = 0, passedOver = 0, countedOnly = 0;
  bool firstMet = false;

  void Mark(const road_record& r) {
    if (r.slot == ROAD_SLOT_FIRST_MET) {
      firstMet = true;
    } else if (r.slot == ROAD_SLOT_PASSED_OVER) {
      ++passedOver;
    } else {
      if (firstMet) met += r.ino + 1;
      firstMet = false;
    }
  }
  uint64_t LeftOut() const { return met > reported + passedOver ? met - reported - passedOver : 0; }
};

// One file mapping as the snapshot keeps it.
struct MappingRecord {
  uint64_t ino = 0;
  uint32_t dev = 0;      // kernel encoding
  uint32_t mountId = 0;  // 0: its name comes from another place
  uint32_t nlink = 0;
  bool executable = false;
  bool statThroughProc = false;
};

struct MappedOn {
  uint32_t pid;
  MappingRecord mapping;
};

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
  detail::MappedArray<MappedOn> mapped;  // as the mapping pass hands them over
  bool mappingsRead = true;          // else every process's are read through /proc

  // While the tables are read as they are opened: the walk, which goes on
  // until FinishTables, and what the tables read add up to meanwhile.
  std::unique_ptr<detail::TaskWalk> walk;  // after mapped: its mapping pass writes there
  mutable std::atomic<uint64_t> met{0}, reported{0}, passedOver{0}, countedOnlyRead{0};
  mutable std::atomic<bool> tableFailed{false};
  std::mutex placing;
  std::atomic<bool> mappingsPlaced{false};

  void Add(const DescriptorTally& tally) const {
    met.fetch_add(tally.met, std::memory_order_relaxed);
    reported.fetch_add(tally.reported, std::memory_order_relaxed);
    passedOver.fetch_add(tally.passedOver, std::memory_order_relaxed);
    countedOnlyRead.fetch_add(tally.countedOnly, std::memory_order_relaxed);
  }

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
      tally_.Mark(r);
      return;
    }
    if (r.slot >= 0) ++tally_.reported;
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
        ++tally_.countedOnly;
        return;
      }
      if (p->fdCount == 0) p->firstFd = data_.fds.size();
      data_.fds.push_back(ToObject(r));
      ++p->fdCount;
    }
  }

  void Finish() {
    data_.leftOut = tally_.LeftOut();
    data_.countedOnly = tally_.countedOnly;
    if (!sorted_) SortProcesses();
  }

 private:
  void SortProcesses() {
    std::sort(data_.processes.begin(), data_.processes.end(),
              [](const Process& a, const Process& b) { return a.pid < b.pid; });
    data_.pids.reserve(data_.processes.size());
    for (const Process& p : data_.processes) data_.pids.push_back(p.pid);
    sorted_ = true;
  }

  Process* Current(uint32_t pid) {
    if (current_ == nullptr || current_->pid != pid) current_ = data_.Find(pid);
    return current_;
  }

  KernelSnapshot::Data& data_;
  bool sorted_ = false;
  Process* current_ = nullptr;
  DescriptorTally tally_;
};

// The mapped files' devices, as the mapping pass handed them over, put with
// their processes once every process is known.
void PlaceMappings(KernelSnapshot::Data& data) {
  Process* p = nullptr;
  for (const MappedOn& m : data.mapped) {
    if (p == nullptr || p->pid != m.pid) p = data.Find(m.pid);
    if (p == nullptr) continue;
    if (p->mapCount == 0) p->firstMap = data.mappings.size();
    data.mappings.push_back(m.mapping);
    ++p->mapCount;
  }
}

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

}  // namespace

// The places of a focus as the two passes' programs take them; a pass
// whose places the programs cannot hold gets no keys and stays whole.
bool detail::PlacesOf(const WalkFocus& focus, detail::WantedPlaces& files, detail::WantedPlaces& mappings) {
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

namespace {

// A process /proc lists that the kernel's walk did not hand over (on one
// machine its PID 1, outside the reader's user namespace, never comes out
// of the task iterator) is read through /proc like on the other road:
// found there, or said to be unreadable, never silently missed. A process
// born during the walk may be read so too. /proc is listed beside the
// process pass.
class ProcListing {
 public:
  ProcListing()
      : listing_([this]() noexcept {
          try {
            read_ = ListProcessIds(listed_);
          } catch (...) {
            read_ = false;  // out of memory: the kernel's processes alone
          }
        }) {}

  void AddProcessesOnlyProcLists(KernelSnapshot::Data& data) {
    listing_.Join();
    data.listed = data.pids;
    if (read_) data.listed = Union(data.pids, listed_);
  }

 private:
  static std::vector<uint32_t> Union(const std::vector<uint32_t>& pids, std::vector<uint32_t>& listed);

  std::vector<uint32_t> listed_;
  bool read_ = false;
  detail::Beside listing_;  // last: started once the rest is made
};

std::vector<uint32_t> ProcListing::Union(const std::vector<uint32_t>& pids, std::vector<uint32_t>& listed) {
  std::sort(listed.begin(), listed.end());
  std::vector<uint32_t> merged;
  merged.reserve(std::max(listed.size(), pids.size()));
  std::set_union(pids.begin(), pids.end(), listed.begin(), listed.end(), std::back_inserter(merged));
  return merged;
}

// The walk of Take and TakeAsRead; asRead leaves the descriptors of a walk
// that reads them per process to the tables.
std::unique_ptr<KernelSnapshot> TakeSnapshot(const WalkFocusSource& focus, bool asRead) {
  if (!KernelRoadWanted()) return nullptr;
  auto data = std::make_unique<KernelSnapshot::Data>();
  SnapshotBuilder builder(*data);
  detail::PlacesSource places;
  if (focus) {
    // The snapshot's data stays where it is when the snapshot takes it over.
    KernelSnapshot::Data* const kept = data.get();
    places = [focus, kept](detail::WantedPlaces& files, detail::WantedPlaces& mappings) {
      WalkFocus wanted;
      if (!focus(wanted) || !detail::PlacesOf(wanted, files, mappings)) return false;
      kept->mappingsBelowMount = wanted.below ? static_cast<uint32_t>(wanted.belowMount) : 0;
      return true;
    };
  }
  std::unique_ptr<detail::TaskWalk> walk = detail::NewTaskWalk();
  ProcListing procListing;
  const detail::RecordSink objects = [&builder](const road_record* records, std::size_t count) {
    builder.Take(records, count);
  };
  // Runs beside the rest of the walk, on another thread: only collects.
  auto* mapped = &data->mapped;
  const bool started = walk->Start(
      objects,
      [mapped](const road_record* records, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
          const road_record& r = records[i];
          mapped->push_back(MappedOn{r.pid, MappingRecord{r.ino, r.dev, r.mnt_id, r.nlink, r.slot == ROAD_SLOT_MAP_EXEC,
                                                          detail::StatDiffersOnFileSystem(r.magic)}});
        }
      },
      detail::FilePass::kChosen, {}, places);
  if (started && asRead && walk->perProcess()) {
    builder.Finish();  // the processes; their descriptors come with their tables
    data->walk = std::move(walk);
  } else {
    if (!walk->Finish(started && walk->ReadFiles(objects))) return nullptr;
    builder.Finish();
    PlaceMappings(*data);
  }
  procListing.AddProcessesOnlyProcLists(*data);
  detail::NoteKernelRoadTaken();
  return std::make_unique<KernelSnapshot>(std::move(data));
}

}  // namespace

std::unique_ptr<KernelSnapshot> KernelSnapshot::Take(const WalkFocusSource& focus) {
  return TakeSnapshot(focus, false);
}

std::unique_ptr<KernelSnapshot> KernelSnapshot::TakeAsRead(const WalkFocusSource& focus) {
  return TakeSnapshot(focus, true);
}

namespace {

// The mapping pass's records put with their processes once it has ended;
// when it failed, every process's are read through /proc.
void PlaceMappingsRead(KernelSnapshot::Data& data, bool read) {
  data.mappingsRead = false;
  try {
    if (read) PlaceMappings(data);
    data.mappingsRead = read;
  } catch (const std::bad_alloc&) {
    // Read through /proc instead.
  }
}

}  // namespace

bool KernelSnapshot::MappingsKnown() {
  Data& data = *data_;
  if (data.walk == nullptr || data.mappingsPlaced.load(std::memory_order_acquire)) return true;
  bool read = false;
  if (!data.walk->MappingsEnded(read)) return false;
  const std::lock_guard<std::mutex> lock(data.placing);
  if (!data.mappingsPlaced.load(std::memory_order_relaxed)) {
    PlaceMappingsRead(data, read);
    data.mappingsPlaced.store(true, std::memory_order_release);
  }
  return true;
}

void KernelSnapshot::WaitForMappings() {
  if (data_->walk != nullptr) data_->walk->WaitForMappings();
  MappingsKnown();
}

void KernelSnapshot::FinishTables() {
  Data& data = *data_;
  if (data.walk == nullptr) return;
  data.walk->Finish(!data.tableFailed.load());
  MappingsKnown();  // the pass has ended
  data.walk.reset();
  DescriptorTally tally;
  tally.met = data.met.load();
  tally.reported = data.reported.load();
  tally.passedOver = data.passedOver.load();
  data.leftOut = tally.LeftOut();
  data.countedOnly = data.countedOnlyRead.load();
}

const std::vector<uint32_t>& KernelSnapshot::pids() const { return data_->listed; }

uint64_t KernelSnapshot::DescriptorsLeftOut() const { return data_->leftOut; }

uint64_t KernelSnapshot::DescriptorsCountedOnly() const { return data_->countedOnly; }

void KernelSnapshot::WantMappingsOn(uint64_t dev) {
  if (std::find(data_->wanted.begin(), data_->wanted.end(), dev) == data_->wanted.end()) data_->wanted.push_back(dev);
}

// ---- descriptors ----

struct RoadTableBuffer::Parts {
  detail::RecordBuffer records;
  std::vector<ObjectRecord> fds;
};

RoadTableBuffer::RoadTableBuffer() = default;
RoadTableBuffer::~RoadTableBuffer() = default;

namespace {

// What a thread keeps of the records read for one table, for the next.
constexpr std::size_t kKeptRecordBytes = 1u << 20;

// One process's descriptors, read from the walk into parts; false when
// the read failed (memory included).
bool ReadTable(const KernelSnapshot::Data& data, uint32_t pid, RoadTableBuffer::Parts& parts) noexcept {
  try {
    parts.records.Clear();
    parts.fds.clear();
    if (data.walk->ReadProcess(pid, parts.records) == detail::ProcessRead::kFailed) return false;
    DescriptorTally tally;
    const road_record* records = parts.records.records();
    for (std::size_t i = 0; i < parts.records.count(); ++i) {
      const road_record& r = records[i];
      if (IsTallyMark(r.slot)) {
        tally.Mark(r);
      } else if (r.slot >= 0) {
        ++tally.reported;
        if (CountedOnly(r)) ++tally.countedOnly;
        else parts.fds.push_back(ToObject(r));
      }
    }
    data.Add(tally);
    // Storage grown by a process with very many descriptors is given back.
    if (parts.records.capacityBytes() > kKeptRecordBytes) parts.records.Free();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

RoadFdTable RoadFdTable::Open(const KernelSnapshot* snapshot, uint32_t pid, int* error, RoadTableBuffer* buffer) {
  RoadFdTable table;
  table.pid_ = pid;
  table.snapshot_ = snapshot;
  int err = 0;
  if (snapshot == nullptr) {
    table.dir_ = FdDirectory::Open(pid, &err);
  } else if (const Process* p = snapshot->data().Find(pid)) {
    const KernelSnapshot::Data& data = snapshot->data();
    table.process_ = static_cast<std::size_t>(p - data.processes.data());
    RoadTableBuffer::Parts* parts = nullptr;
    if (data.walk != nullptr) {
      try {
        if (buffer == nullptr) buffer = (table.ownBuffer_ = std::make_unique<RoadTableBuffer>()).get();
        if (buffer->parts_ == nullptr) buffer->parts_ = std::make_unique<RoadTableBuffer::Parts>();
        parts = buffer->parts_.get();
      } catch (const std::bad_alloc&) {
        // Read through /proc below.
      }
    }
    if (data.walk == nullptr) {
      table.fds_ = data.fds.begin() + p->firstFd;
      table.fdCount_ = p->fdCount;
    } else if (parts != nullptr && ReadTable(data, pid, *parts)) {
      table.fds_ = parts->fds.data();
      table.fdCount_ = parts->fds.size();
    } else {
      // The kernel could not hand this table over: read through /proc.
      data.tableFailed.store(true);
      table.snapshot_ = nullptr;
      table.dir_ = FdDirectory::Open(pid, &err);
    }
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
  fds.reserve(fdCount_);
  for (std::size_t i = 0; i < fdCount_; ++i) fds.push_back(fds_[i].slot);
  return 0;
}

namespace {

const ObjectRecord* FindFd(const ObjectRecord* fds, std::size_t count, int fd) {
  const ObjectRecord* end = fds + count;
  const ObjectRecord* it = std::lower_bound(fds, end, fd, [](const ObjectRecord& o, int n) { return o.slot < n; });
  return it != end && it->slot == fd ? it : nullptr;
}

}  // namespace

int RoadFdTable::Stat(int fd, FileIdentity& out) const {
  if (snapshot_ == nullptr) return dir_.Stat(fd, out);
  const ObjectRecord* o = FindFd(fds_, fdCount_, fd);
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
  const ObjectRecord* o = FindFd(fds_, fdCount_, fd);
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
  bool wanted = !data.mappingsRead;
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
// every mapping there or through none. When the mapping pass failed,
// every process's mappings come from /proc.
bool RoadProcessView::KernelMappings(std::vector<MappedObject>& out) const {
  out.clear();
  if (snapshot_ == nullptr) return false;
  const KernelSnapshot::Data& data = snapshot_->data();
  if (!data.mappingsRead) return false;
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
