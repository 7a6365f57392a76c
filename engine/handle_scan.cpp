// The handle view. The driver (ScanSystemHandles, on the caller's thread)
// starts a worker and waits for it in slices, so the overall time-out and
// the cancel flag bound the query even when the worker is stuck in a call
// that does not return (a hung mount). The worker walks /proc on a few
// threads, one process at a time per thread.
//
// Driver, worker and the worker's helper threads share the context through
// shared ownership: a worker that the driver stops waiting for keeps the
// context alive and frees it itself when it finally ends.
#include "engine/handle_scan.h"

#include "platform/file_modes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/messages.h"
#include "engine/handle_match.h"
#include "engine/process_facts.h"
#include "platform/errno_map.h"
#include "platform/fd_scan.h"
#include "platform/process_class.h"
#include "platform/scan_road.h"
#include "platform/scan_threads.h"
#include "platform/unix_sockets.h"

namespace quarrow {

namespace {

constexpr uint32_t kDefaultTimeoutMs = 8000;
constexpr auto kCancelSlice = std::chrono::milliseconds(25);
constexpr std::size_t kAccessTextCapacity = 160;
const std::string_view kPathOnlyAccess = messages::untranslated::AccessPathOnly();
constexpr std::string_view kDeletedSuffix = " (deleted)";

// An object whose final path is the same for every descriptor.
struct ObjectKey {
  uint64_t mountId;
  uint64_t ino;
  bool operator==(const ObjectKey&) const = default;
};

struct ObjectKeyHash {
  std::size_t operator()(const ObjectKey& k) const noexcept {
    return static_cast<std::size_t>(((k.ino ^ k.mountId << 40) * 0x9E3779B97F4A7C15ull) >> 17);
  }
};

// Final paths already read, by object, shared by the scan threads: on a
// busy volume thousands of descriptors of many processes share a few
// hundred files, and each reading of a /proc link is a path walk in the
// kernel. Only objects whose path is the same for every descriptor are
// kept, and only so many. The paths are the pool's copies, so a path is
// one text however it was found.
class FinalPathMemo {
 public:
  // None when the object's path is not kept.
  SharedText Find(const platform::FileIdentity& id) {
    if (!FinalPathIsShared(id)) return {};
    const ObjectKey key{id.mountId, id.ino};
    Shard& shard = ShardOf(key);
    const std::lock_guard<std::mutex> guard(shard.lock);
    const auto found = shard.paths.find(key);
    return found != shard.paths.end() ? found->second : SharedText();
  }

  // Keeps path as the object's unless the memo is full; the pooled copy
  // of path when there was room, else none.
  SharedText Keep(const platform::FileIdentity& id, std::string_view path, SharedTextPool& pool) {
    if (!FinalPathIsShared(id)) return {};
    const ObjectKey key{id.mountId, id.ino};
    Shard& shard = ShardOf(key);
    const std::lock_guard<std::mutex> guard(shard.lock);
    if (shard.paths.size() >= kMaxPathsPerShard) return {};
    SharedText pooled = pool.Share(path);
    shard.paths.emplace(key, pooled);
    return pooled;
  }

 private:
  static constexpr std::size_t kShards = 64;
  static constexpr std::size_t kMaxPathsPerShard = 512;
  struct Shard {
    std::mutex lock;
    std::unordered_map<ObjectKey, SharedText, ObjectKeyHash> paths;
  };
  Shard& ShardOf(const ObjectKey& key) { return shards_[(key.ino * 0x9E3779B97F4A7C15ull >> 58) % kShards]; }
  std::array<Shard, kShards> shards_;
};

struct ThreadPath;

// Objects to their paths in one block, probed in place: a thread looks an
// object up for nearly every descriptor, and a node-based map scatters its
// entries among the records that the scan allocates meanwhile.
class ObjectTable {
 public:
  std::size_t size() const noexcept { return size_; }

  ThreadPath* Find(const ObjectKey& key) const noexcept {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].path == nullptr) return nullptr;
      if (slots_[i].key == key) return slots_[i].path;
    }
  }

  // Adds key unless it is there already.
  void Put(const ObjectKey& key, ThreadPath* path) {
    if (2 * (size_ + 1) > slots_.size()) Grow();
    for (std::size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].path == nullptr) {
        slots_[i] = Slot{key, path};
        ++size_;
        return;
      }
      if (slots_[i].key == key) return;
    }
  }

 private:
  struct Slot {
    ObjectKey key{0, 0};
    ThreadPath* path = nullptr;  // nullptr: free
  };

  std::size_t Home(const ObjectKey& key) const noexcept { return ObjectKeyHash{}(key) & (slots_.size() - 1); }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 256 : 2 * slots_.size());
    old.swap(slots_);
    size_ = 0;
    for (const Slot& slot : old)
      if (slot.path != nullptr) Put(slot.key, slot.path);
  }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::size_t size_ = 0;
};

// A path as one scan thread hands it to records, and which record of the
// process being scanned carries it.
struct ThreadPath {
  explicit ThreadPath(SharedText pooled) noexcept : text(std::move(pooled)) {}
  PrepaidText text;
  uint64_t round = 0;  // the process (ThreadPaths::NextRound) whose record is below; 0 none
  std::size_t record = 0;
};

// The paths one scan thread has met, in front of the scan's memo and
// pool: on a busy volume nearly every lookup ends here, with no lock
// taken and no shared count touched. There is one entry per text (the
// pool's copy), however it was found. Entries stay put for the thread's
// whole scan.
class ThreadPaths {
 public:
  // The final path of an object that has one for every descriptor, when
  // this thread or the memo knows it; nullptr otherwise.
  ThreadPath* FindObject(const platform::FileIdentity& id, FinalPathMemo& memo) {
    if (!FinalPathIsShared(id)) return nullptr;
    if (ThreadPath* found = objects_.Find(ObjectKey{id.mountId, id.ino})) return found;
    SharedText known = memo.Find(id);
    return known ? &Remember(id, Entry(std::move(known))) : nullptr;
  }

  // The final path just read for such an object, kept in the memo too;
  // nullptr when the memo is full (the path is then the reader's own).
  ThreadPath* KeepObject(const platform::FileIdentity& id, std::string_view path, FinalPathMemo& memo,
                         SharedTextPool& pool) {
    SharedText kept = memo.Keep(id, path, pool);
    return kept ? &Remember(id, Entry(std::move(kept))) : nullptr;
  }

  // The pooled copy of text.
  ThreadPath& Text(std::string_view text, SharedTextPool& pool) {
    const auto found = texts_.find(text);
    return found != texts_.end() ? found->second : Entry(pool.Share(text));
  }

  // A new mark for the records of the next process.
  uint64_t NextRound() noexcept { return ++round_; }

 private:
  static constexpr std::size_t kMaxObjects = 1 << 15;

  ThreadPath& Entry(SharedText pooled) {
    const auto found = texts_.find(std::string_view(*pooled));
    if (found != texts_.end()) return found->second;
    const std::string_view key(*pooled);
    return texts_.emplace(key, ThreadPath(std::move(pooled))).first->second;
  }

  ThreadPath& Remember(const platform::FileIdentity& id, ThreadPath& entry) {
    if (objects_.size() < kMaxObjects) objects_.Put(ObjectKey{id.mountId, id.ino}, &entry);
    return entry;
  }

  ObjectTable objects_;
  std::unordered_map<std::string_view, ThreadPath> texts_;  // keys view their own value
  uint64_t round_ = 0;
};

struct HandleScanContext {
  OwnerList owners;  // the worker's private findings
  std::mutex lock;   // guards owners

  std::atomic<int32_t> processesSeen{0};
  std::atomic<int32_t> handlesTotal{0};
  std::atomic<int32_t> fileHandles{0};
  std::atomic<int32_t> probed{0};
  std::atomic<int32_t> matched{0};
  std::atomic<int32_t> accessDenied{0};
  std::atomic<int32_t> uninspected{0};
  std::atomic<int> resourceError{0};  // errno of the first shortage that hid a process
  std::atomic<bool> stop{false};
  std::atomic<bool> unavailable{false};

  std::vector<QueryTarget> targets;

  // Filled by the worker before the helper threads start; read-only after.
  std::vector<TargetMatcher> matchers;
  std::vector<uint64_t> pseudoDevices;
  std::vector<uint32_t> pids;
  std::unique_ptr<platform::KernelSnapshot> kernel;  // the kernel road's records, when it runs here
  uint32_t selfPid = 0;
  // Directory and mount targets are also kept busy by working and root
  // directories, executables, mappings and bound sockets below them.
  bool wantsReferences = false;
  uint64_t socketDevice = 0;
  std::unordered_map<uint64_t, std::string> boundSockets;  // socket inode -> bound path below a target
  FinalPathMemo finalPaths;
  SharedTextPool paths;  // the records' and the memo's paths, one copy of each
  std::function<void(uint32_t pid)> holderFound;  // set before the worker starts
  std::atomic<std::size_t> nextPid{0};

  std::mutex doneLock;
  std::condition_variable doneSignal;
  bool finished = false;  // guarded by doneLock
};

using ContextPtr = std::shared_ptr<HandleScanContext>;

void AddCapped(std::atomic<int32_t>& counter, std::size_t amount) {
  int32_t current = counter.load(std::memory_order_relaxed);
  for (;;) {
    const int64_t sum = static_cast<int64_t>(current) + static_cast<int64_t>(amount);
    const int32_t capped = sum > 2147483647 ? 2147483647 : static_cast<int32_t>(sum);
    if (counter.compare_exchange_weak(current, capped, std::memory_order_relaxed)) return;
  }
}

// The access text of a descriptor's mask, made once for each of the few
// masks open flags give and shared by every record.
const SharedBoundedText<kAccessTextCapacity>& AccessText(uint32_t mask) {
  using Text = SharedBoundedText<kAccessTextCapacity>;
  static const std::array<Text, 8> kTexts = [] {
    std::array<Text, 8> texts;
    texts[0] = Text::Lasting(kPathOnlyAccess);
    for (uint32_t m = 1; m < texts.size(); ++m) texts[m] = Text::Lasting(AccessMaskText(m, kAccessTextCapacity));
    return texts;
  }();
  return kTexts[mask & 7];
}

// The handle type of an object's mode, one shared text per file type.
const SharedBoundedText<32>& HandleTypeText(uint32_t mode) {
  static const std::array<SharedBoundedText<32>, 16> kTexts = [] {
    std::array<SharedBoundedText<32>, 16> texts;
    for (uint32_t type = 0; type < texts.size(); ++type) texts[type] = SharedBoundedText<32>::Lasting(HandleTypeName(type << 12));
    return texts;
  }();
  return kTexts[(mode & S_IFMT) >> 12];
}

bool IsDenied(int err) { return err == EACCES || err == EPERM; }

bool OutOfResources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

void NoteShortage(HandleScanContext& context, int err) {
  int none = 0;
  if (OutOfResources(err)) context.resourceError.compare_exchange_strong(none, err);
}

// The findings of one process, scanned by one thread. They are gathered
// here and handed to the context's list in one step when the process is
// done (or the scan stops), so the threads rarely meet on its lock.
class ProcessFindings {
 public:
  ProcessFindings(HandleScanContext& context, uint32_t pid, ThreadPaths& paths)
      : context_(context), pid_(pid), round_(paths.NextRound()) {}
  ~ProcessFindings() { Flush(); }
  ProcessFindings(const ProcessFindings&) = delete;
  ProcessFindings& operator=(const ProcessFindings&) = delete;

  // Descriptor fd on file; mask 0 is a path-only descriptor. way is
  // kHeldByDescriptor, or kHeldBySocket for a socket bound to file.
  void Add(ThreadPath& file, const platform::FileIdentity& id, uint32_t mask, int fd, uint32_t way) {
    LockOwner& record = Record(file, id);
    record.ways |= way;
    AddHeldDescriptor(record, fd, DescriptorModeFromAccessMask(mask));
    if ((record.sources & kSourceHandleView) != 0) {
      ++record.handleCount;
      return;
    }
    record.sources |= kSourceHandleView;
    record.handleCount = 1;
    record.handleType = HandleTypeText(id.mode);
    record.access = AccessText(mask);
  }

  // Takes the process up again after the thread scanned others, which
  // marked the thread's paths with records of their own: its records get
  // their marks back.
  void Resume(ThreadPaths& paths) {
    round_ = paths.NextRound();
    for (std::size_t i = 0; i < records_.size(); ++i) {
      ThreadPath& entry = paths.Text(*records_[i]->file, context_.paths);
      entry.round = round_;
      entry.record = i;
    }
  }

  // A use that is no descriptor: working or root directory, executable,
  // mapping (way and, for a mapping, its kind). The per-file view reports
  // the same uses of a single file.
  void AddUse(ThreadPath& file, const platform::FileIdentity& id, uint32_t way, uint32_t mapKind = 0) {
    LockOwner& record = Record(file, id);
    record.sources |= kSourceRestartManager;
    record.ways |= way;
    record.mapKinds |= mapKind;
  }

 private:
  // The thread's entry of a path marks the record this process has for
  // it: one entry per text, so one record per path.
  LockOwner& Record(ThreadPath& file, const platform::FileIdentity& id) {
    if (file.round == round_) {
      LockOwner& record = *records_[file.record];
      if (id.nlink == 0) record.ways |= kHeldDeleted;
      return record;
    }
    auto record = std::make_unique<LockOwner>();
    record->pid = pid_;
    record->file = file.text.Copy();
    record->objectDev = id.dev;
    record->objectIno = id.ino;
    record->objectKnown = true;
    if (id.nlink == 0) record->ways |= kHeldDeleted;
    records_.push_back(std::move(record));
    file.round = round_;
    file.record = records_.size() - 1;
    return *records_.back();
  }

  // Records of different processes never share a (pid, file) key, so they
  // are appended without a search.
  void Flush() noexcept {
    if (records_.empty()) return;
    if (context_.holderFound) context_.holderFound(pid_);
    const std::lock_guard<std::mutex> guard(context_.lock);
    auto& items = context_.owners.items();
    try {
      // Grown by doubling: an exact fit would copy the whole list again
      // at every process, under the lock every thread waits on.
      const std::size_t needed = items.size() + records_.size();
      if (needed > items.capacity()) items.reserve(std::max(needed, 2 * items.capacity()));
    } catch (...) {
      return;  // out of memory: this process's findings are lost
    }
    for (auto& record : records_) items.push_back(std::move(record));
    records_.clear();
  }

  HandleScanContext& context_;
  uint32_t pid_;
  uint64_t round_;
  std::vector<std::unique_ptr<LockOwner>> records_;
};

// Counts of one process, added to the shared counters once it is done:
// counting each descriptor on counters that every thread writes would
// keep their cache line moving between the cores.
struct ProcessCounts {
  std::size_t fileHandles = 0;
  std::size_t probed = 0;
  std::size_t matched = 0;
  std::size_t accessDenied = 0;
};

// What one scan thread keeps between processes.
struct ThreadScratch {
  platform::RoadTableBuffer table;
  std::vector<int> fds;
  std::string link;
  std::vector<platform::MappedFile> mappings;
  // When the kernel road reads each table as it is scanned, the mappings
  // come from a pass of their own that may end later: the findings of a
  // process scanned before wait here for its references, so that they are
  // still handed on in one step.
  std::vector<std::pair<uint32_t, std::unique_ptr<ProcessFindings>>> waiting;
  std::vector<platform::MappedObject> mappedObjects;
  std::vector<ThreadPath*> mappedPaths;  // their names, beside them
  ThreadPaths paths;
};

// The final path of one object, read at the first call only: from the
// thread's paths or the memo when another descriptor or process had it
// read, else from its link (into the thread's link buffer). nullptr when
// the link cannot be read or names nothing.
template <typename ReadLink>
class LazyFinalPath {
 public:
  LazyFinalPath(HandleScanContext& context, ThreadScratch& scratch, const platform::FileIdentity& id,
                ReadLink readLink)
      : context_(context), scratch_(scratch), id_(id), readLink_(std::move(readLink)) {}

  const std::string* operator()() {
    if (!read_) {
      read_ = true;
      kept_ = scratch_.paths.FindObject(id_, context_.finalPaths);
      if (kept_ != nullptr) {
        path_ = &*kept_->text.text();
      } else if (std::string& link = scratch_.link; readLink_(link) == 0) {
        link.resize(FinalPathFromLink(link, id_.nlink == 0).size());
        if (!link.empty()) kept_ = scratch_.paths.KeepObject(id_, link, context_.finalPaths, context_.paths);
        path_ = kept_ != nullptr ? &*kept_->text.text() : &link;
      }
    }
    return path_ != nullptr && !path_->empty() ? path_ : nullptr;
  }

  // The path as records carry it; only once the call above gave one.
  ThreadPath& ForRecord() { return kept_ != nullptr ? *kept_ : scratch_.paths.Text(*path_, context_.paths); }

 private:
  HandleScanContext& context_;
  ThreadScratch& scratch_;
  const platform::FileIdentity& id_;
  ReadLink readLink_;
  bool read_ = false;
  const std::string* path_ = nullptr;
  ThreadPath* kept_ = nullptr;
};

void ScanDescriptors(HandleScanContext& context, const platform::RoadFdTable& dir, ThreadScratch& scratch,
                     ProcessFindings& findings, ProcessCounts& counts) {
  bool denied = false;  // once one descriptor is refused, the rest will be too
  for (const int fd : scratch.fds) {
    if (context.stop.load(std::memory_order_relaxed)) return;
    if (denied) {
      ++counts.fileHandles;
      ++counts.accessDenied;
      continue;
    }
    platform::FileIdentity id;
    int err = dir.Stat(fd, id);
    if (err != 0) {
      if (IsDenied(err)) {
        denied = true;
        ++counts.fileHandles;
        ++counts.accessDenied;
      }
      continue;  // closed meanwhile
    }
    if (std::find(context.pseudoDevices.begin(), context.pseudoDevices.end(), id.dev) !=
        context.pseudoDevices.end()) {
      // Pipes, anonymous inodes, pidfds; a socket counts when it is bound
      // to a name below a directory or mount target.
      if (id.dev == context.socketDevice && !context.boundSockets.empty()) {
        const auto bound = context.boundSockets.find(id.ino);
        if (bound != context.boundSockets.end())
          findings.Add(scratch.paths.Text(bound->second, context.paths), id, AccessMaskFromOpenFlags(O_RDWR), fd,
                       kHeldBySocket);
      }
      continue;
    }
    ++counts.fileHandles;
    ++counts.probed;
    if (!IsTypedObject(id.mode)) continue;

    // The link is read only when a directory target or the finding needs it.
    LazyFinalPath finalPath(context, scratch, id, [&](std::string& link) { return dir.ReadLink(fd, link); });
    const int target = MatchDescriptor(context.matchers, id, finalPath);
    if (target < 0) continue;
    const TargetMatcher& matcher = context.matchers[static_cast<std::size_t>(target)];
    // A file target is one object whatever name a descriptor was opened
    // by: its records carry the target's path, as the per-file view's do.
    const std::string* file = matcher.kind == kTargetFile ? &matcher.path : finalPath();
    if (file == nullptr) continue;  // the kernel could not spell the path out
    uint32_t flags = 0;
    err = dir.ReadFlags(fd, flags);
    if (err != 0) {
      if (IsDenied(err)) ++counts.accessDenied;
      continue;
    }
    const uint32_t mask = AccessMaskFromOpenFlags(flags);
    // A path-only descriptor opens nothing, but it keeps a directory or a
    // mount busy; on a single file the per-file view reports it.
    if (mask == 0 && matcher.kind == kTargetFile) continue;
    ++counts.matched;
    findings.Add(matcher.kind == kTargetFile ? scratch.paths.Text(*file, context.paths) : finalPath.ForRecord(), id,
                 mask, fd, kHeldByDescriptor);
  }
}

// A known path that /proc/PID/maps would show as it is: maps escapes a
// line feed, and a backslash could be read as the start of an escape.
bool NamedAlikeInMaps(std::string_view path) {
  return !path.empty() && path.find_first_of("\\\n") == std::string_view::npos;
}

// The names of a process's mapped files from the paths the scan already
// knows, when the kernel's walk tells which objects they are: spares a
// read of /proc/PID/maps. false when one of them is not known so.
bool MappingsFromKnownPaths(HandleScanContext& context, const platform::RoadProcessView& proc,
                            ThreadScratch& scratch) {
  if (!proc.KernelMappings(scratch.mappedObjects)) return false;
  scratch.mappedPaths.clear();
  for (const platform::MappedObject& mapped : scratch.mappedObjects) {
    platform::FileIdentity id;
    id.dev = mapped.dev;
    id.ino = mapped.ino;
    id.mode = S_IFREG;
    id.nlink = mapped.nlink;
    id.mountId = mapped.mountId;
    id.hasMountId = true;
    ThreadPath* known = scratch.paths.FindObject(id, context.finalPaths);
    if (known == nullptr || !NamedAlikeInMaps(*known->text.text())) return false;
    scratch.mappedPaths.push_back(known);
  }
  return true;
}

// Working and root directories, the executable and the mappings of one
// process, matched against directory and mount targets.
void ScanReferences(HandleScanContext& context, uint32_t pid, ThreadScratch& scratch, ProcessFindings& findings) {
  int err = 0;
  const platform::RoadProcessView proc = platform::RoadProcessView::Open(context.kernel.get(), pid, &err);
  if (!proc.valid()) {
    if (OutOfResources(err)) {
      NoteShortage(context, err);
      AddCapped(context.uninspected, 1);
    }
    return;
  }
  // finalPath gives the found object's path as records carry it, or nullptr.
  auto record = [&](int target, const auto& finalPath, const platform::FileIdentity& id, uint32_t way,
                    uint32_t mapKind) {
    if (target < 0) return;
    const TargetMatcher& matcher = context.matchers[static_cast<std::size_t>(target)];
    ThreadPath* file = matcher.kind == kTargetFile ? &scratch.paths.Text(matcher.path, context.paths) : finalPath();
    if (file != nullptr) findings.AddUse(*file, id, way, mapKind);
  };
  constexpr struct {
    const char* name;
    uint32_t way;
  } kLinks[] = {{"cwd", kHeldAsCwd}, {"root", kHeldAsRoot}, {"exe", kHeldAsExe}};
  for (const auto& [name, way] : kLinks) {
    if (context.stop.load(std::memory_order_relaxed)) return;
    platform::FileIdentity id;
    if (proc.StatLink(name, id) != 0) continue;
    LazyFinalPath finalPath(context, scratch, id, [&](std::string& link) { return proc.ReadLink(name, link); });
    const int target = MatchDescriptor(context.matchers, id, finalPath);
    record(target, [&] { return finalPath() != nullptr ? &finalPath.ForRecord() : nullptr; }, id, way, 0);
  }
  // known: the path's entry when it came from the known paths.
  auto mapping = [&](uint64_t dev, uint64_t ino, const std::string& path, bool executable, ThreadPath* known) {
    platform::FileIdentity id;  // maps tell no mount: the device decides
    id.dev = dev;
    id.ino = ino;
    id.mode = S_IFREG;
    id.nlink = 1;
    const int target = MatchDescriptor(context.matchers, id, [&] { return &path; });
    // maps tell no link count; the kernel's suffix marks a file without a name.
    if (path.ends_with(kDeletedSuffix)) id.nlink = 0;
    record(target, [&] { return known != nullptr ? known : &scratch.paths.Text(path, context.paths); }, id,
           kHeldByMapping, executable ? kMappedExecutable : kMappedData);
  };
  if (MappingsFromKnownPaths(context, proc, scratch)) {
    for (std::size_t i = 0; i < scratch.mappedObjects.size(); ++i) {
      const platform::MappedObject& mapped = scratch.mappedObjects[i];
      ThreadPath* known = scratch.mappedPaths[i];
      mapping(mapped.dev, mapped.ino, *known->text.text(), mapped.executable, known);
    }
    return;
  }
  if (proc.ReadMappings(scratch.mappings) != 0) return;
  for (const platform::MappedFile& mapped : scratch.mappings)
    mapping(mapped.dev, mapped.ino, mapped.path, mapped.executable, nullptr);
}

void ScanProcess(HandleScanContext& context, uint32_t pid, ThreadScratch& scratch) {
  if (pid == 0) return;
  int err = 0;
  const platform::RoadFdTable dir = platform::RoadFdTable::Open(context.kernel.get(), pid, &err, &scratch.table);
  std::vector<int>& fds = scratch.fds;
  if (!dir.valid() || (err = dir.List(fds)) != 0) {
    // A table that may not be read counts once; a process that has gone
    // meanwhile is no finding and no failure. One that could not be read
    // for any other reason (privilege, no descriptors left) was not seen.
    if (IsDenied(err)) AddCapped(context.accessDenied, 1);
    NoteShortage(context, err);
    if (err != ENOENT && err != ESRCH && (OutOfResources(err) || !platform::IsKernelThread(pid)))
      AddCapped(context.uninspected, 1);
    return;
  }
  AddCapped(context.processesSeen, 1);
  AddCapped(context.handlesTotal, fds.size());
  if (pid == context.selfPid) return;
  if (fds.empty() && !context.wantsReferences) return;
  if (dir.IsKernelThread()) return;

  const bool waits = context.wantsReferences && context.kernel != nullptr && !context.kernel->MappingsKnown();
  std::optional<ProcessFindings> here;
  ProcessFindings& findings =
      waits ? *scratch.waiting.emplace_back(pid, std::make_unique<ProcessFindings>(context, pid, scratch.paths)).second
            : here.emplace(context, pid, scratch.paths);
  ProcessCounts counts;
  ScanDescriptors(context, dir, scratch, findings, counts);
  if (counts.accessDenied > 0) AddCapped(context.uninspected, 1);
  if (context.wantsReferences && !waits && !context.stop.load(std::memory_order_relaxed))
    ScanReferences(context, pid, scratch, findings);
  AddCapped(context.fileHandles, counts.fileHandles);
  AddCapped(context.probed, counts.probed);
  AddCapped(context.matched, counts.matched);
  AddCapped(context.accessDenied, counts.accessDenied);
}

// Descriptors a focused kernel walk left out lie off every target and are
// none of the kernel's internal objects nor this process's: the whole walk
// would have counted each of them as a file handle probed in vain. The
// pipes, anonymous inodes and pidfds the snapshot counted instead of
// keeping count among the system's descriptors only, as in the scan.
void CountLeftOut(HandleScanContext& context) {
  if (context.kernel == nullptr || context.stop.load()) return;
  const std::size_t leftOut = static_cast<std::size_t>(context.kernel->DescriptorsLeftOut());
  AddCapped(context.handlesTotal, leftOut + static_cast<std::size_t>(context.kernel->DescriptorsCountedOnly()));
  AddCapped(context.fileHandles, leftOut);
  AddCapped(context.probed, leftOut);
}

void ScanProcesses(const ContextPtr& context) {
  try {
    ThreadScratch scratch;
    for (;;) {
      if (context->stop.load(std::memory_order_relaxed)) return;
      const std::size_t index = context->nextPid.fetch_add(1, std::memory_order_relaxed);
      if (index >= context->pids.size()) break;
      ScanProcess(*context, context->pids[index], scratch);
    }
    if (scratch.waiting.empty()) return;
    context->kernel->WaitForMappings();
    for (auto& [pid, findings] : scratch.waiting) {
      if (context->stop.load(std::memory_order_relaxed)) return;
      findings->Resume(scratch.paths);
      ScanReferences(*context, pid, scratch, *findings);
      findings.reset();
    }
  } catch (...) {
    // Out of memory mid-scan: what was found stands; the rest is not seen.
  }
}

// Sockets bound to a name below a directory or mount target: their
// holders keep the target busy through a descriptor on the socket file
// system, found by the socket's inode.
void PrepareBoundSockets(HandleScanContext& context) {
  context.socketDevice = platform::SocketFileSystemDevice();
  for (platform::BoundSocket& socket : platform::ListBoundSockets()) {
    for (const TargetMatcher& matcher : context.matchers) {
      if (!matcher.known || matcher.kind == kTargetFile || !PathIsAtOrBelow(socket.path, matcher.path)) continue;
      if (matcher.kind == kTargetVolume) {
        // Below the mount point is not yet on the mount: it may be on
        // another one mounted further down.
        platform::FileIdentity id;
        if (platform::StatPath(socket.path, id) != 0 || !MatchesByIdentity(matcher, id)) continue;
      }
      context.boundSockets.emplace(socket.inode, std::move(socket.path));
      break;
    }
  }
}

// Reads the identities of the targets and the mount table. Stat of a
// target path walks the path and may block on a hung mount; the driver's
// time-out covers that.
// onMatchers runs once the matchers are made, before the bound sockets
// are read.
template <typename OnMatchers>
bool PrepareMatchers(HandleScanContext& context, const OnMatchers& onMatchers) {
  std::vector<platform::MountEntry> mounts;
  platform::ReadMounts(mounts);
  for (const QueryTarget& target : context.targets) {
    if (context.stop.load()) return false;
    platform::FileIdentity id = target.id;
    const bool known = target.identityKnown || platform::StatPath(target.path, id) == 0;
    context.matchers.push_back(PrepareTarget(target, known ? &id : nullptr, mounts));
    if (target.kind != kTargetFile) context.wantsReferences = true;
  }
  onMatchers();
  if (context.wantsReferences) PrepareBoundSockets(context);
  return true;
}

// PrepareMatchers on a thread of its own, so that the mount table and the
// bound sockets are read while the kernel is walked. Without a thread the
// caller prepares them when it joins.
class MatcherPreparation {
 public:
  explicit MatcherPreparation(const ContextPtr& context) : context_(context) {
    try {
      thread_ = std::thread([this] { Run(); });
      started_ = true;
    } catch (const std::system_error&) {
      // No thread: Join prepares on the caller's thread.
    }
  }
  ~MatcherPreparation() {
    if (thread_.joinable()) thread_.join();
  }
  MatcherPreparation(const MatcherPreparation&) = delete;
  MatcherPreparation& operator=(const MatcherPreparation&) = delete;

  enum class Result { kPrepared, kStopped, kFailed };
  Result Join() {
    if (thread_.joinable()) thread_.join();
    else Run();
    return result_;
  }

  // Waits, on another thread than the one that joins, until the matchers
  // are made (the bound sockets may still be read); false when they are
  // not to be had (no thread prepares them, or preparing them failed).
  bool WaitForMatchers() {
    if (!started_) return false;
    std::unique_lock<std::mutex> lock(matchersLock_);
    matchersSignal_.wait(lock, [&] { return matchersDone_; });
    return matchersMade_;
  }

 private:
  void Run() noexcept {
    try {
      result_ = PrepareMatchers(*context_, [&] { TellMatchers(true); }) ? Result::kPrepared : Result::kStopped;
    } catch (...) {
      result_ = Result::kFailed;
    }
    TellMatchers(false);  // no effect once told
  }

  void TellMatchers(bool made) noexcept {
    const std::lock_guard<std::mutex> lock(matchersLock_);
    if (matchersDone_) return;
    matchersDone_ = true;
    matchersMade_ = made;
    matchersSignal_.notify_all();
  }

  const ContextPtr& context_;
  std::thread thread_;
  bool started_ = false;
  Result result_ = Result::kStopped;
  std::mutex matchersLock_;
  std::condition_variable matchersSignal_;
  bool matchersDone_ = false;  // guarded by matchersLock_
  bool matchersMade_ = false;  // guarded by matchersLock_
};

void AddOnce(std::vector<uint64_t>& values, uint64_t value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

// Where the prepared targets lie, for a kernel walk that may leave out the
// rest: the mounts of descriptors they can match, the devices of mappings,
// and, for one directory, the directory itself on its own mount. A file
// target among them matches its object through any mount: the walk stays
// whole.
// Sockets are kept wherever they are (whether one is bound below a target
// is read beside the walk), and the walk counts what it leaves out.
bool FocusOfTargets(const std::vector<TargetMatcher>& matchers, platform::WalkFocus& focus) {
  const TargetMatcher* directory = nullptr;
  std::size_t directories = 0;
  for (const TargetMatcher& matcher : matchers) {
    if (!matcher.known) continue;  // matches nothing
    if (matcher.kind == kTargetFile || !matcher.id.hasMountId) return false;
    if (matcher.kind == kTargetVolume) {
      AddOnce(focus.mounts, matcher.id.mountId);
      AddOnce(focus.devices, matcher.id.dev);
      continue;
    }
    for (const uint64_t mount : matcher.mountIds) AddOnce(focus.mounts, mount);
    for (const uint64_t dev : matcher.devices) AddOnce(focus.devices, dev);
    directory = &matcher;
    ++directories;
  }
  if (focus.mounts.empty()) return false;
  const auto wholeMount = [&](uint64_t mount) {
    for (const TargetMatcher& matcher : matchers)
      if (matcher.known && matcher.kind == kTargetVolume && matcher.id.mountId == mount) return true;
    return false;
  };
  if (directories == 1 && !wholeMount(directory->id.mountId)) {
    focus.below = true;
    focus.belowMount = directory->id.mountId;
    focus.belowInode = directory->id.ino;
  }
  return true;
}

// The inodes of file targets, which match only descriptors and mappings
// of their own object; false when one of them is not known yet.
bool FocusOfFiles(const std::vector<QueryTarget>& targets, platform::WalkFocus& focus) {
  for (const QueryTarget& target : targets) {
    if (!target.identityKnown) return false;
    AddOnce(focus.inodes, target.id.ino);
  }
  return !focus.inodes.empty();
}

void HandleScanWorker(ContextPtr context) {
  try {
    context->selfPid = platform::CurrentProcessId();
    MatcherPreparation preparation(context);
    context->pseudoDevices = platform::PseudoObjectDevices();
    // Directory and mount targets narrow the walk once their matchers are
    // made; file targets by their inodes, known already.
    const bool placed = std::any_of(context->targets.begin(), context->targets.end(),
                                    [](const QueryTarget& target) { return target.kind != kTargetFile; });
    platform::WalkFocusSource focus;
    if (placed) {
      focus = [&](platform::WalkFocus& wanted) {
        return preparation.WaitForMatchers() && FocusOfTargets(context->matchers, wanted);
      };
    } else {
      focus = [&](platform::WalkFocus& wanted) { return FocusOfFiles(context->targets, wanted); };
    }
    context->kernel = platform::KernelSnapshot::TakeAsRead(focus);
    if (context->kernel != nullptr) context->pids = context->kernel->pids();
    else platform::NoteProcRoadTaken();
    const bool listed = context->kernel != nullptr || platform::ListProcessIds(context->pids);
    const MatcherPreparation::Result prepared = preparation.Join();
    if (!listed || prepared == MatcherPreparation::Result::kFailed) {
      context->unavailable = true;
    } else if (prepared == MatcherPreparation::Result::kPrepared) {
      if (context->kernel != nullptr) {
        for (const TargetMatcher& matcher : context->matchers) {
          context->kernel->WantMappingsOn(matcher.id.dev);
          for (const uint64_t dev : matcher.devices) context->kernel->WantMappingsOn(dev);
        }
      }
      std::vector<std::thread> helpers;
      const unsigned threads = platform::ProcWalkThreads(context->pids.size());
      for (unsigned i = 1; i < threads; ++i) {
        try {
          helpers.emplace_back(ScanProcesses, context);
        } catch (const std::system_error&) {
          break;  // fewer threads; the scan still covers every process
        }
      }
      ScanProcesses(context);
      for (auto& helper : helpers) helper.join();
      if (context->kernel != nullptr) context->kernel->FinishTables();
      CountLeftOut(*context);
    }
  } catch (...) {
    context->unavailable = true;
  }
  {
    const std::lock_guard<std::mutex> guard(context->doneLock);
    context->finished = true;
  }
  context->doneSignal.notify_all();
}

// A (pid, path) pair that names a record; the path stays owned by the
// record, whose address does not change while it is in a list.
struct RecordKey {
  uint32_t pid;
  std::string_view file;
  bool operator==(const RecordKey&) const = default;
};

struct RecordKeyHash {
  std::size_t operator()(const RecordKey& k) const noexcept {
    return std::hash<std::string_view>{}(k.file) ^ (static_cast<std::size_t>(k.pid) * 0x9E3779B97F4A7C15ull);
  }
};

// A record that no other can meet (it has no path) becomes the record
// MergeOwners makes of it in an empty list; none when memory runs out.
std::unique_ptr<LockOwner> MergedAlone(std::unique_ptr<LockOwner> record) {
  OwnerList alone;
  alone.items().push_back(std::move(record));
  OwnerList merged;
  MergeOwners(merged, alone);
  return merged.items().empty() ? nullptr : std::move(merged.items().front());
}

// MergeOwners looks each record up with a walk over the destination, which
// grows with the square of the findings on a busy volume. This is the same
// fold with an index over the destination: a record that meets one already
// there goes through MergeOwners; any other is copied in as the new record
// MergeOwners would have made of it, in the same order. The worker's
// records never repeat a (pid, path) pair (each process is scanned once and
// folds its own descriptors per path), so only the destination's records
// need indexing. When no worker thread can touch src any more, new records
// are moved rather than copied, which halves the peak memory of a busy
// volume; into an empty destination the whole list is taken over at once.
void MergeFindings(OwnerList& dest, OwnerList& src, bool workerFinished) {
  if (workerFinished && dest.items().empty()) {
    auto& items = src.items();
    bool slotsLeft = false;
    for (auto& record : items) {
      if (record && (!record->file || record->file->empty())) record = MergedAlone(std::move(record));
      slotsLeft = slotsLeft || !record;
    }
    if (slotsLeft) items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    dest.items().swap(items);
    return;
  }
  std::unordered_set<RecordKey, RecordKeyHash> present;
  present.reserve(dest.items().size());
  for (const auto& d : dest.items())
    if (d && d->file && !d->file->empty()) present.insert({d->pid, *d->file});
  for (auto& s : src.items()) {
    if (!s) continue;
    if (!s->file || s->file->empty() || (!present.empty() && present.count({s->pid, *s->file}) != 0)) {
      OwnerList one;
      one.items().push_back(std::make_unique<LockOwner>(*s));
      MergeOwners(dest, one);
      continue;
    }
    dest.items().push_back(workerFinished ? std::move(s) : std::make_unique<LockOwner>(*s));
  }
}

uint32_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Drops the caller's reference on a thread of its own: when the worker has
// ended, that frees the scan's tables and path memo, tens of thousands of
// pieces on a busy system, which the answer need not wait for. Without a
// thread the reference is dropped here.
void ReleaseAside(ContextPtr context) {
  try {
    std::thread([held = std::move(context)]() mutable { held.reset(); }).detach();
  } catch (const std::system_error&) {
    // Dropped on the way out.
  }
}

void PublishCounts(const HandleScanContext& context, QueryProgress& progress) {
  progress.processes.store(context.processesSeen.load(std::memory_order_relaxed));
  progress.descriptors.store(context.handlesTotal.load(std::memory_order_relaxed));
  progress.matched.store(context.matched.load(std::memory_order_relaxed));
}

}  // namespace

bool ScanFocusAhead(const std::vector<QueryTarget>& targets, platform::WalkFocus& focus) {
  const bool placed = std::any_of(targets.begin(), targets.end(),
                                  [](const QueryTarget& target) { return target.kind != kTargetFile; });
  if (!placed) return FocusOfFiles(targets, focus);
  std::vector<platform::MountEntry> mounts;
  platform::ReadMounts(mounts);
  std::vector<TargetMatcher> matchers;
  for (const QueryTarget& target : targets) {
    // A target whose identity is not known yet would have to be looked up
    // by its path, which may hang: the scan does that under its time-out.
    if (!target.identityKnown) return false;
    matchers.push_back(PrepareTarget(target, &target.id, mounts));
  }
  return FocusOfTargets(matchers, focus);
}

void ScanSystemHandles(const std::vector<QueryTarget>& targets, uint32_t timeoutMs,
                       std::atomic<int32_t>* cancelFlag, OwnerList& owners, QueryStats& stats,
                       QueryProgress* progress, std::function<void(uint32_t pid)> holderFound) {
  if (targets.empty()) return;
  const uint32_t timeout = timeoutMs == 0 ? kDefaultTimeoutMs : timeoutMs;

  ContextPtr context;
  try {
    context = std::make_shared<HandleScanContext>();
    const std::size_t count = std::min<std::size_t>(targets.size(), kMaxTargets);
    context->targets.assign(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(count));
    context->holderFound = std::move(holderFound);
  } catch (...) {
    stats.unavailable = true;
    return;
  }

  const auto start = std::chrono::steady_clock::now();
  try {
    // Detached: a worker stuck in a call that never returns must not keep
    // the process from exiting.
    std::thread(HandleScanWorker, context).detach();
  } catch (const std::system_error&) {
    stats.unavailable = true;
    return;
  }

  bool finished = false;
  {
    std::unique_lock<std::mutex> wait(context->doneLock);
    for (;;) {
      if (progress != nullptr) PublishCounts(*context, *progress);
      // A cancel is honoured at once, also one that came before the scan.
      if (cancelFlag != nullptr && cancelFlag->load() == 1) {
        context->stop.exchange(true);
        break;
      }
      if (context->doneSignal.wait_for(wait, kCancelSlice, [&] { return context->finished; })) {
        finished = true;
        break;
      }
      if (ElapsedMs(start) >= timeout) {
        context->stop.exchange(true);
        stats.timedOut = true;
        break;
      }
    }
  }

  try {
    const std::lock_guard<std::mutex> guard(context->lock);
    MergeFindings(owners, context->owners, finished);
  } catch (...) {
    // Out of memory while merging: the records merged so far stand.
  }

  stats.handleMs = ElapsedMs(start);
  if (progress != nullptr) PublishCounts(*context, *progress);
  stats.handlesTotal = context->handlesTotal.load();
  stats.fileHandles = context->fileHandles.load();
  stats.probed = context->probed.load();
  stats.matched = context->matched.load();
  stats.accessDenied = context->accessDenied.load();
  stats.uninspected = std::max(stats.uninspected, context->uninspected.load());
  if (stats.resourceError == 0 && context->resourceError.load() != 0)
    stats.resourceError = platform::MapErrno(context->resourceError.load());
  if (context->unavailable.load()) stats.unavailable = true;
  ReleaseAside(std::move(context));
}

}  // namespace quarrow
