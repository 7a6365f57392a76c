// The kernel road's loader and reader: the task walk program (bpf/
// task_walk.bpf.c) is opened from the skeleton the build generates, loaded
// and attached once per process, and each walk reads its three iterators.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/owned_fd.h"
#include "platform/linux/beside.h"
#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/overlapped_records.h"
#include "platform/linux/process_chunks.h"
#include "platform/linux/road_taken.h"
#include "platform/linux/road_walk_cache.h"
#include "platform/linux/road_wanted.h"
#include "platform/linux/task_walk.h"
#include "platform/scan_threads.h"

#if QUARROW_BPF_ROAD
#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "road_walk.skel.h"
#include "road_walk_build.h"
#endif

namespace quarrow::platform::detail {

unsigned long long UserDevice(unsigned int kernelDev) { return makedev(kernelDev >> 20, kernelDev & 0xFFFFF); }

bool StatDiffersOnFileSystem(unsigned int magic) {
  return magic == ROAD_BTRFS_MAGIC || magic == ROAD_BCACHEFS_MAGIC || magic == ROAD_OVERLAY_MAGIC;
}

#if QUARROW_BPF_ROAD

namespace {

// libbpf writes its warnings to standard error unless told otherwise; the
// product writes no log.
int Silent(enum libbpf_print_level, const char*, va_list) { return 0; }

// The attached iterators, one link each. Loaded on first use and kept for
// the life of the process, like a library loaded on first use; dropped
// when a walk fails, so that the descriptors it holds go back to the
// /proc road that takes over.
// The programs, in the order of LoadedWalk's links.
constexpr const char* kProgramNames[] = {"road_tasks", "road_files", "road_mappings"};
constexpr std::size_t kPrograms = sizeof kProgramNames / sizeof kProgramNames[0];
enum Pass : std::size_t { kTasks, kFiles, kMappings };

struct LoadedWalk {
  // The process pass's program is loaded with the walk; from kept
  // instructions, the other two are loaded when a walk first needs them
  // whole (a walk that wants only some inodes writes its own).
  std::mutex wholeLock;
  std::array<OwnedFd, kPrograms> programs;  // guarded by wholeLock but [kTasks]
  std::array<OwnedFd, kPrograms> links;     // each over all tasks; as programs
  // The instructions as placed for this kernel, from which a walk that
  // wants only some inodes writes programs of its own; empty when libbpf's
  // placing could not be read back.
  std::array<CachedProgram, kPrograms> placed;
  // Whether the kernel limits a link to one process (Linux 6.1 and later);
  // tried on the first walk that wants it.
  std::once_flag limitTried;
  bool limits = false;  // written once under limitTried
};

// The program's build and the boot stay what they are for the life of the
// process: the key is made once, and never destroyed, so that a scan still
// choosing its road while the process exits finds it. The build is named
// as it is compiled.
const WalkCacheKey& ProgramKey() {
  static const WalkCacheKey* const key = new WalkCacheKey(CurrentWalkCacheKey(ROAD_WALK_BUILD_HASH));
  return *key;
}

// The kept entry of this build and boot as this process read it (nullptr:
// none, or none that may be taken): the choice of road, the load and the
// programs made ahead share one reading. A forked child, or a process that
// changed its user since, reads again.
std::mutex gKeptLock;
bool gKeptRead = false;  // guarded by gKeptLock
pid_t gKeptBy = 0;       // guarded by gKeptLock
uid_t gKeptAs = 0;       // guarded by gKeptLock
// Never destroyed, like gLoaded below.
std::shared_ptr<const CachedWalk>& gKept = *new std::shared_ptr<const CachedWalk>();  // guarded by gKeptLock

std::shared_ptr<const CachedWalk> KeptWalk() {
  const std::lock_guard<std::mutex> guard(gKeptLock);
  if (!gKeptRead || gKeptBy != getpid() || gKeptAs != geteuid()) {
    auto kept = std::make_shared<CachedWalk>();
    gKept = ReadCachedWalk(ProgramKey(), *kept) ? std::move(kept) : nullptr;
    gKeptRead = true;
    gKeptBy = getpid();
    gKeptAs = geteuid();
  }
  return gKept;
}

// Whether kept holds the three programs, in order, each loadable as it is.
bool KeptProgramsFit(const CachedWalk& kept) {
  if (kept.programs.size() != kPrograms) return false;
  for (std::size_t i = 0; i < kPrograms; ++i) {
    const CachedProgram& program = kept.programs[i];
    if (program.name != kProgramNames[i] || program.instructions.empty() || RefersOutside(program.instructions))
      return false;
  }
  return true;
}

// Placed instructions of program, loaded as they are: no type information
// to read, no field access to place; the kernel verifies them. Straight
// through the system call: libbpf's bpf_prog_load first loads two probe
// programs of its own (about 2 ms) to learn what the kernel supports.
OwnedFd LoadPlaced(const CachedProgram& program, const std::vector<uint64_t>& instructions) {
  static const char kLicense[] = "GPL";
  bpf_attr attr{};
  attr.prog_type = BPF_PROG_TYPE_TRACING;
  attr.expected_attach_type = BPF_TRACE_ITER;
  attr.attach_btf_id = program.attachTypeId;
  attr.insns = reinterpret_cast<uintptr_t>(instructions.data());
  attr.insn_cnt = static_cast<uint32_t>(instructions.size());
  attr.license = reinterpret_cast<uintptr_t>(kLicense);
  std::memcpy(attr.prog_name, program.name.data(), std::min(program.name.size(), sizeof attr.prog_name - 1));
  // The verifier answers EAGAIN when a signal cut it short: tried again a
  // few times, as libbpf does.
  long fd = -1;
  for (int attempt = 0; attempt < 5 && fd < 0; ++attempt) {
    fd = syscall(SYS_bpf, BPF_PROG_LOAD, &attr, sizeof attr);
    if (fd < 0 && errno != EAGAIN) break;
  }
  return OwnedFd(static_cast<int>(fd));
}

// The instructions of a descriptor or mapping program written for the
// inodes and places a walk wants; false when the program stays as built
// (nothing to write, or its slots do not take them).
bool WriteWanted(std::vector<uint64_t>& instructions, const std::vector<uint64_t>& inodes,
                 const WantedPlaces* places) {
  const std::vector<uint64_t>& wanted = inodes.empty() && places != nullptr ? places->inodes : inodes;
  return !instructions.empty() && (!wanted.empty() || places != nullptr) &&
         (wanted.empty() || WriteWantedInodes(instructions, wanted)) &&
         (places == nullptr || WriteWantedPlaces(instructions, *places));
}

// A descriptor or mapping program made from the kept instructions before
// the walk that wants it asks (MakeProgramsAhead): the kernel verifies it
// beside the process pass's program instead of after it.
struct ProgramAhead {
  // A forked child inherits the list, not the threads making them.
  pid_t madeBy = getpid();
  Pass pass = kFiles;
  std::vector<uint64_t> inodes;
  std::optional<WantedPlaces> places;
  std::mutex lock;
  std::condition_variable doneSignal;
  bool done = false;                   // guarded by lock
  std::vector<uint64_t> instructions;  // as loaded; guarded by lock
  OwnedFd program;                     // guarded by lock; invalid when not made

  bool For(Pass wantedPass, const std::vector<uint64_t>& wantedInodes, const WantedPlaces* wantedPlaces) const {
    return madeBy == getpid() && pass == wantedPass && inodes == wantedInodes &&
           (wantedPlaces == nullptr ? !places.has_value() : places.has_value() && *places == *wantedPlaces);
  }

  // Made from the kept program when the kernel road is taken; given up
  // (done, no program) otherwise.
  void Make(bool roadTaken) noexcept {
    std::vector<uint64_t> written;
    OwnedFd made;
    try {
      const std::shared_ptr<const CachedWalk> kept = roadTaken ? KeptWalk() : nullptr;
      if (kept != nullptr && KeptProgramsFit(*kept)) {
        const CachedProgram& placed = kept->programs[pass];
        written = placed.instructions;
        if (WriteWanted(written, inodes, places ? &*places : nullptr)) made = LoadPlaced(placed, written);
      }
    } catch (...) {
      made.reset();  // out of memory: the walk makes its own
    }
    const std::lock_guard<std::mutex> guard(lock);
    instructions = std::move(written);
    program = std::move(made);
    done = true;
    doneSignal.notify_all();
  }
};

std::mutex gAheadLock;
// Never destroyed: the threads making them may outlive the process's exit.
std::vector<std::shared_ptr<ProgramAhead>>& gAhead = *new std::vector<std::shared_ptr<ProgramAhead>>();  // guarded by gAheadLock

// The program made ahead for exactly these instructions, once it is made;
// invalid when none was asked for, or the kernel refused it.
OwnedFd TakeAhead(Pass pass, const std::vector<uint64_t>& inodes, const WantedPlaces* places,
                  const std::vector<uint64_t>& instructions) {
  std::shared_ptr<ProgramAhead> ahead;
  {
    const std::lock_guard<std::mutex> guard(gAheadLock);
    const auto found = std::find_if(gAhead.begin(), gAhead.end(),
                                    [&](const auto& made) { return made->For(pass, inodes, places); });
    if (found == gAhead.end()) return OwnedFd();
    ahead = *found;
    gAhead.erase(found);
  }
  std::unique_lock<std::mutex> guard(ahead->lock);
  ahead->doneSignal.wait(guard, [&] { return ahead->done; });
  if (ahead->instructions != instructions) return OwnedFd();
  return std::move(ahead->program);
}

// Whether a program of pass was asked for ahead and not taken yet.
bool AheadAsked(Pass pass) {
  const std::lock_guard<std::mutex> guard(gAheadLock);
  return std::any_of(gAhead.begin(), gAhead.end(),
                     [&](const auto& made) { return made->madeBy == getpid() && made->pass == pass; });
}

// The kept programs of this boot.
std::shared_ptr<LoadedWalk> LoadKept(const CachedWalk& kept) {
  if (!KeptProgramsFit(kept)) return nullptr;
  auto walk = std::make_shared<LoadedWalk>();
  for (std::size_t i = 0; i < kPrograms; ++i) walk->placed[i] = kept.programs[i];
  walk->programs[kTasks] = LoadPlaced(walk->placed[kTasks], walk->placed[kTasks].instructions);
  if (!walk->programs[kTasks].valid()) return nullptr;
  walk->links[kTasks].reset(bpf_link_create(walk->programs[kTasks].get(), 0, BPF_TRACE_ITER, nullptr));
  if (!walk->links[kTasks].valid()) return nullptr;
  return walk;
}

// The descriptor or mapping program as built, and its link over all
// tasks, loaded the first time a walk needs them; false when the kernel
// refuses them.
bool LoadWhole(LoadedWalk& walk, Pass pass, int& program, int& link) {
  const std::lock_guard<std::mutex> guard(walk.wholeLock);
  if (!walk.links[pass].valid()) {
    const CachedProgram& placed = walk.placed[pass];
    if (placed.instructions.empty()) return false;
    OwnedFd loaded = LoadPlaced(placed, placed.instructions);
    if (!loaded.valid()) return false;
    OwnedFd linked(bpf_link_create(loaded.get(), 0, BPF_TRACE_ITER, nullptr));
    if (!linked.valid()) return false;
    walk.programs[pass] = std::move(loaded);
    walk.links[pass] = std::move(linked);
  }
  program = walk.programs[pass].get();
  link = walk.links[pass].get();
  return true;
}

// What the kernel accepted for program, to keep: its placed instructions
// and the iterator type it attached to.
bool KeepProgram(const bpf_program* program, CachedProgram& out) {
  bpf_prog_info info{};
  uint32_t size = sizeof info;
  if (bpf_obj_get_info_by_fd(bpf_program__fd(program), &info, &size) != 0 || info.attach_btf_id == 0) return false;
  const auto* first = reinterpret_cast<const uint64_t*>(bpf_program__insns(program));
  out.name = bpf_program__name(program);
  out.attachTypeId = info.attach_btf_id;
  out.instructions.assign(first, first + bpf_program__insn_cnt(program));
  return !out.instructions.empty() && !RefersOutside(out.instructions);
}

// The whole load through libbpf: the program's field accesses are placed
// against the running kernel's type information. What the kernel accepted
// is kept for the next queries of this boot.
std::shared_ptr<LoadedWalk> LoadFresh(const WalkCacheKey& key) {
  const std::unique_ptr<road_walk, void (*)(road_walk*)> skeleton(road_walk::open_and_load(), road_walk::destroy);
  if (skeleton == nullptr) return nullptr;
  const bpf_program* programs[kPrograms] = {skeleton->progs.road_tasks, skeleton->progs.road_files,
                                            skeleton->progs.road_mappings};
  auto walk = std::make_shared<LoadedWalk>();
  CachedWalk kept;
  kept.key = key;
  bool keepable = !key.bootId.empty();
  for (std::size_t i = 0; i < kPrograms; ++i) {
    bpf_link* link = bpf_program__attach_iter(programs[i], nullptr);
    if (link == nullptr) return nullptr;
    // The link and the program live as long as a descriptor of them:
    // copies outlive libbpf's object and the skeleton, whose memory goes now.
    walk->links[i].reset(fcntl(bpf_link__fd(link), F_DUPFD_CLOEXEC, 0));
    bpf_link__destroy(link);
    walk->programs[i].reset(fcntl(bpf_program__fd(programs[i]), F_DUPFD_CLOEXEC, 0));
    if (!walk->links[i].valid() || !walk->programs[i].valid()) return nullptr;
    if (!KeepProgram(programs[i], walk->placed[i])) walk->placed[i] = CachedProgram{};
    keepable = keepable && !walk->placed[i].instructions.empty();
  }
  if (keepable) {
    kept.programs.assign(walk->placed.begin(), walk->placed.end());
    StoreCachedWalk(kept);
  }
  return walk;
}

// From kept, when given and the kernel takes it, else afresh.
std::shared_ptr<LoadedWalk> Load(const WalkCacheKey& key, const CachedWalk* kept) {
  if (kept != nullptr) {
    if (auto walk = LoadKept(*kept)) return walk;
  }
  auto walk = LoadFresh(key);
  // The failure is noted for this boot, so that the choice of road stops
  // counting on a load that will be kept.
  if (walk == nullptr) StoreCachedWalk(CachedWalk{key, {}});
  return walk;
}

std::mutex gLoadLock;
bool gLoadTried = false;               // guarded by gLoadLock
// Never destroyed: a scan thread may still be walking while the process
// exits (Ctrl+C during a query) and runs the destructors of globals.
std::shared_ptr<LoadedWalk>& gLoaded = *new std::shared_ptr<LoadedWalk>();  // guarded by gLoadLock
pid_t gLoadedBy = 0;    // guarded by gLoadLock
uid_t gLoadedAs = 0;    // guarded by gLoadLock

// The loaded walk, loaded first when this process has not tried yet;
// keptOnly leaves it untried unless there is a kept program to load.
std::shared_ptr<LoadedWalk> Acquire(bool keptOnly = false) {
  const std::lock_guard<std::mutex> guard(gLoadLock);
  // A forked child or a process that gave up its privilege since the load
  // must not walk with what it inherited: it loads again, as what it is now.
  if (gLoadTried && (gLoadedBy != getpid() || gLoadedAs != geteuid())) gLoadTried = false;
  if (!gLoadTried) {
    libbpf_set_print(Silent);
    const std::shared_ptr<const CachedWalk> kept = KeptWalk();
    // An entry without programs notes that a load failed on this boot.
    const bool found = kept != nullptr && !kept->programs.empty();
    if (keptOnly && !found) return nullptr;
    gLoadTried = true;
    gLoadedBy = getpid();
    gLoadedAs = geteuid();
    gLoaded = Load(ProgramKey(), found ? kept.get() : nullptr);
  }
  return gLoaded;
}

}  // namespace

KernelLoad KernelLoadNeeded() {
  {
    const std::lock_guard<std::mutex> guard(gLoadLock);
    if (gLoadTried && gLoadedBy == getpid() && gLoadedAs == geteuid())
      return gLoaded != nullptr ? KernelLoad::kLoaded : KernelLoad::kFresh;
  }
  if (geteuid() != 0 || ProgramKey().bootId.empty()) return KernelLoad::kFresh;
  const std::shared_ptr<const CachedWalk> kept = KeptWalk();
  if (kept == nullptr) return KernelLoad::kFreshThenKept;
  // An entry without programs notes that a load failed on this boot.
  return kept->programs.empty() ? KernelLoad::kFresh : KernelLoad::kKept;
}

namespace {

// 256 KiB per pass: a few hundred reads for a million descriptors.
constexpr std::size_t kBufferRecords = 256 * 1024 / sizeof(road_record);

void Drop() {
  const std::lock_guard<std::mutex> guard(gLoadLock);
  gLoaded.reset();
}

// Whether a failed read of an iterator is to be made again: cut short by
// a signal, or ended by the kernel after a million objects passed without
// a record (EAGAIN; the iterator goes on from there).
bool ReadAgain(int error) { return error == EINTR || error == EAGAIN; }

// One pass of one iterator. Records can straddle two reads: the piece
// left over moves to the front of the buffer. The buffer is not cleared
// first: only what the kernel writes is read.
bool ReadIterator(int link, const RecordSink& sink) {
  const OwnedFd iterator(bpf_iter_create(link));
  if (!iterator.valid()) return false;
  const std::unique_ptr<road_record[]> buffer(new road_record[kBufferRecords]);
  char* const base = reinterpret_cast<char*>(buffer.get());
  const std::size_t capacity = kBufferRecords * sizeof(road_record);
  std::size_t held = 0;
  for (;;) {
    const ssize_t n = read(iterator.get(), base + held, capacity - held);
    if (n < 0) {
      if (ReadAgain(errno)) continue;
      return false;
    }
    if (n == 0) return held == 0;
    held += static_cast<std::size_t>(n);
    const std::size_t whole = held / sizeof(road_record);
    if (whole > 0) sink(buffer.get(), whole);
    const std::size_t rest = held - whole * sizeof(road_record);
    if (rest > 0) std::memmove(base, base + whole * sizeof(road_record), rest);
    held = rest;
  }
}

// Appends the records of an iterator to out, read straight into its
// storage. false when a read fails or the stream ends inside a record.
bool AppendRecords(int iterator, RecordBuffer& out) {
  constexpr std::size_t kLeastRoom = 16 * 1024;
  for (;;) {
    char* const at = out.Room(kLeastRoom);
    const ssize_t n = read(iterator, at, out.room());
    if (n < 0 && ReadAgain(errno)) continue;
    if (n <= 0) return !out.DropPartial() && n == 0;
    out.Grew(static_cast<std::size_t>(n));
  }
}

// One process's records from an iterator limited to it. A process that
// ended since the process pass yields nothing.
ProcessRead ReadOneProcess(int program, uint32_t pid, RecordBuffer& out) {
  bpf_iter_link_info info{};
  info.task.pid = pid;
  LIBBPF_OPTS(bpf_link_create_opts, options, .iter_info = &info, .iter_info_len = sizeof info);
  const OwnedFd link(bpf_link_create(program, 0, BPF_TRACE_ITER, &options));
  if (!link.valid()) return errno == ESRCH || errno == ENOENT ? ProcessRead::kGone : ProcessRead::kFailed;
  const OwnedFd iterator(bpf_iter_create(link.get()));
  if (!iterator.valid()) return errno == ESRCH || errno == ENOENT ? ProcessRead::kGone : ProcessRead::kFailed;
  const std::size_t first = out.count();
  if (!AppendRecords(iterator.get(), out)) return ProcessRead::kFailed;
  // The PID of the link and the PID the program sees are the same one
  // namespace's; any other is an iterator that was not limited.
  // The marks of a counting pass name no process.
  for (std::size_t i = first; i < out.count(); ++i) {
    const road_record& r = out.records()[i];
    if (r.pid != pid && !(r.pid == 0 && IsTallyMark(r.slot))) return ProcessRead::kFailed;
  }
  return ProcessRead::kRead;
}

// Whether the kernel limits a link to one process: kernels before 6.1
// refuse the limit, and some ignore it and walk every task. Tried with the
// process pass on this process, which always has a record (the limit is
// the same for the three iterators).
bool KernelLimitsLinks(LoadedWalk& walk) {
  std::call_once(walk.limitTried, [&] {
    RecordBuffer records;
    walk.limits = ReadOneProcess(walk.programs[kTasks].get(), static_cast<uint32_t>(getpid()), records) ==
                      ProcessRead::kRead &&
                  records.count() > 0;
  });
  return walk.limits;
}

// A descriptor or mapping program for one walk: written for the inodes
// it wants when the kernel takes that, else the whole one.
struct PassProgram {
  int program = -1;
  int link = -1;  // over all tasks; -1 until made for a written program
  bool narrowed = false;
  OwnedFd ownProgram;
  OwnedFd ownLink;
  bool usable() const { return program >= 0; }
  // The link over all tasks, made for a written program on first use.
  int Link() {
    if (link < 0 && program >= 0) {
      ownLink.reset(bpf_link_create(program, 0, BPF_TRACE_ITER, nullptr));
      link = ownLink.get();
    }
    return link;
  }
};

// The places of both passes, asked for once by whichever pass comes first.
class PlacesOnce {
 public:
  explicit PlacesOnce(const PlacesSource& source) : source_(source) {}
  // nullptr when the pass wants every place.
  const WantedPlaces* For(Pass pass) {
    if (!source_) return nullptr;
    std::call_once(asked_, [&] {
      try {
        given_ = source_(files_, mappings_);
      } catch (...) {
        given_ = false;  // out of memory: the passes stay whole
      }
    });
    const WantedPlaces& places = pass == kFiles ? files_ : mappings_;
    return given_ && !places.keys.empty() ? &places : nullptr;
  }

 private:
  const PlacesSource& source_;
  std::once_flag asked_;
  bool given_ = false;
  WantedPlaces files_, mappings_;
};

PassProgram ChooseProgram(LoadedWalk& walk, Pass pass, const std::vector<uint64_t>& inodes,
                          const WantedPlaces* places) {
  PassProgram chosen;
  std::vector<uint64_t> instructions = walk.placed[pass].instructions;
  if (WriteWanted(instructions, inodes, places)) {
    chosen.ownProgram = TakeAhead(pass, inodes, places, instructions);
    if (!chosen.ownProgram.valid()) chosen.ownProgram = LoadPlaced(walk.placed[pass], instructions);
    if (chosen.ownProgram.valid()) {
      chosen.program = chosen.ownProgram.get();
      chosen.narrowed = true;
      return chosen;
    }
  }
  if (!LoadWhole(walk, pass, chosen.program, chosen.link)) chosen.program = chosen.link = -1;
  return chosen;
}

// The descriptor pass: one iterator per process on threads threads, or
// one over all tasks, read on a thread of its own while this one takes in
// what was read.
bool ReadFiles(PassProgram& files, bool perProcess, const std::vector<uint32_t>& pids, unsigned threads,
               uint64_t openFiles, const RecordSink& objects) {
  if (!files.usable()) return false;
  if (perProcess) {
    const int program = files.program;
    return ReadProcessesInOrder(
        pids, threads, openFiles,
        [program](uint32_t pid, RecordBuffer& out) { return ReadOneProcess(program, pid, out); }, objects);
  }
  const int link = files.Link();
  if (link < 0) return false;
  const OwnedFd iterator(bpf_iter_create(link));
  return iterator.valid() && ReadRecordsOverlapped(iterator.get(), sizeof(road_record),
                                                   kBufferRecords * sizeof(road_record),
                                                   [&](const void* records, std::size_t count) {
                                                     objects(static_cast<const road_record*>(records), count);
                                                   });
}

bool PerProcessWanted(FilePass pass, std::size_t processes, unsigned threads, uint64_t openFiles) {
  if (pass == FilePass::kAllTasks) return false;
  if (pass == FilePass::kPerProcess) return true;
  return PerProcessPassPays(processes, openFiles, threads);
}

// The mapping pass runs beside the other two from the start. It stays one
// iterator over all tasks: read per process as well, its threads only
// crowd the descriptor pass's (8 cores, 340 processes, 43 k descriptors,
// 8.8 k mappings: 8 ms with one mapping iterator, 11 to 15 with four or
// eight mapping threads; 2 M descriptors: no difference). A sink that runs
// out of memory ends the walk as a failure; no exception leaves a helper
// thread or skips its join.
class KernelTaskWalk final : public TaskWalk {
 public:
  bool Start(const RecordSink& objects, const RecordSink& mappings, FilePass pass,
             const std::vector<uint64_t>& wantedInodes, const PlacesSource& places) override {
    walk_ = Acquire();
    if (walk_ == nullptr) return false;
    mappings_ = mappings;
    wantedInodes_ = wantedInodes;
    placesSource_ = places;
    mappingPass_.emplace([this]() noexcept { ReadMappings(); });
    // The descriptor program is made while the process pass lists the
    // processes; one asked for ahead is only taken, once the pass is read.
    {
      std::optional<Beside> filesChosen;
      if (!AheadAsked(kFiles)) filesChosen.emplace([this]() noexcept { ChooseFiles(); });
      listed_ = ReadIterator(walk_->links[kTasks].get(), [&](const road_record* records, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
          if (records[i].slot == ROAD_SLOT_PROCESS) pids_.push_back(records[i].pid);
        objects(records, count);
      });
      if (!filesChosen) ChooseFiles();
    }
    if (!listed_) return false;
    threads_ = ProcWalkThreads(pids_.size());
    openFiles_ = OpenFilesOfSystem();
    perProcess_ = PerProcessWanted(pass, pids_.size(), threads_, openFiles_) && KernelLimitsLinks(*walk_);
    return files_.usable();
  }

  bool perProcess() const override { return perProcess_; }

  ProcessRead ReadProcess(uint32_t pid, RecordBuffer& out) const override {
    return ReadOneProcess(files_.program, pid, out);
  }

  bool ReadFiles(const RecordSink& objects) override {
    return listed_ && detail::ReadFiles(files_, perProcess_, pids_, threads_, openFiles_, objects);
  }

  bool MappingsEnded(bool& read) const override {
    if (!mappingsEnded_.load(std::memory_order_acquire)) return false;
    read = mapped_;
    return true;
  }

  void WaitForMappings() const override { mappingsEnded_.wait(false, std::memory_order_acquire); }

  bool Finish(bool filesRead) override {
    if (mappingPass_) mappingPass_->Join();
    const bool read = listed_ && filesRead && mapped_;
    if (!read && walk_ != nullptr) Drop();
    narrowed_ = read && (files_.narrowed || mapProgram_.narrowed);
    return read;
  }

  bool narrowed() const override { return narrowed_; }

 private:
  void ReadMappings() noexcept {
    try {
      mapProgram_ = ChooseProgram(*walk_, kMappings, wantedInodes_, places_.For(kMappings));
      const int link = mapProgram_.Link();
      mapped_ = link >= 0 && ReadIterator(link, mappings_);
    } catch (...) {
      mapped_ = false;
    }
    mappingsEnded_.store(true, std::memory_order_release);
    mappingsEnded_.notify_all();
  }

  void ChooseFiles() noexcept {
    try {
      files_ = ChooseProgram(*walk_, kFiles, wantedInodes_, places_.For(kFiles));
    } catch (...) {
      files_ = PassProgram{};
    }
  }

  std::shared_ptr<LoadedWalk> walk_;
  RecordSink mappings_;
  std::vector<uint64_t> wantedInodes_;
  PlacesSource placesSource_;
  PlacesOnce places_{placesSource_};
  PassProgram files_;
  PassProgram mapProgram_;
  bool mapped_ = false;  // written by the mapping pass before it tells it ended
  std::atomic<bool> mappingsEnded_{false};
  bool listed_ = false;
  bool perProcess_ = false;
  bool narrowed_ = false;
  unsigned threads_ = 1;
  uint64_t openFiles_ = 0;
  std::vector<uint32_t> pids_;
  std::optional<Beside> mappingPass_;  // last: joined before the rest goes
};

}  // namespace

void LoadKeptTaskWalk() { Acquire(true); }

StartAhead MakeProgramsAhead(const std::vector<WalkAim>& aims) {
  std::vector<std::shared_ptr<ProgramAhead>> made;
  for (const WalkAim& aim : aims) {
    for (const Pass pass : {kFiles, kMappings}) {
      // Places without keys leave a pass whole, as PlacesOnce does.
      const WantedPlaces* places = pass == kFiles ? aim.files : aim.mappings;
      if (places != nullptr && places->keys.empty()) places = nullptr;
      if (aim.inodes.empty() && places == nullptr) continue;
      auto ahead = std::make_shared<ProgramAhead>();
      ahead->pass = pass;
      ahead->inodes = aim.inodes;
      if (places != nullptr) ahead->places = *places;
      made.push_back(std::move(ahead));
    }
  }
  {
    // What an earlier query made and no walk took is of no use any more.
    const std::lock_guard<std::mutex> guard(gAheadLock);
    gAhead = made;
  }
  // The starter starts one thread, which starts the others and makes the
  // first program (a descriptor program, the first a walk waits for)
  // itself, so that the starter goes on at once.
  return [made](bool roadTaken) noexcept {
    const auto makeAll = [made]() noexcept {
      for (std::size_t i = 1; i < made.size(); ++i) {
        const std::shared_ptr<ProgramAhead>& ahead = made[i];
        try {
          std::thread([ahead] { ahead->Make(true); }).detach();
        } catch (...) {
          ahead->Make(false);  // no thread: the walk makes its own
        }
      }
      made.front()->Make(true);
    };
    try {
      if (roadTaken && !made.empty()) {
        std::thread(makeAll).detach();
        return;
      }
    } catch (...) {
      // No thread: the walks make their own.
    }
    for (const auto& ahead : made) ahead->Make(false);
  };
}

std::unique_ptr<TaskWalk> NewTaskWalk() { return std::make_unique<KernelTaskWalk>(); }

bool ReadTaskRecords(const RecordSink& objects, const RecordSink& mappings, FilePass pass, FilePass* ran,
                     const std::vector<uint64_t>& wantedInodes, bool* narrowed, const PlacesSource& places) {
  KernelTaskWalk walk;
  const bool started = walk.Start(objects, mappings, pass, wantedInodes, places);
  if (ran != nullptr && started)
    *ran = walk.perProcess() ? FilePass::kPerProcess : FilePass::kAllTasks;
  const bool read = walk.Finish(started && walk.ReadFiles(objects));
  if (narrowed != nullptr) *narrowed = walk.narrowed();
  return read;
}

#else

bool ReadTaskRecords(const RecordSink&, const RecordSink&, FilePass, FilePass*, const std::vector<uint64_t>&, bool*,
                     const PlacesSource&) {
  return false;
}

void LoadKeptTaskWalk() {}

std::unique_ptr<TaskWalk> NewTaskWalk() {
  class NoWalk final : public TaskWalk {
   public:
    bool Start(const RecordSink&, const RecordSink&, FilePass, const std::vector<uint64_t>&,
               const PlacesSource&) override {
      return false;
    }
    bool perProcess() const override { return false; }
    ProcessRead ReadProcess(uint32_t, RecordBuffer&) const override { return ProcessRead::kFailed; }
    bool ReadFiles(const RecordSink&) override { return false; }
    bool MappingsEnded(bool& read) const override {
      read = false;
      return true;
    }
    void WaitForMappings() const override {}
    bool Finish(bool) override { return false; }
    bool narrowed() const override { return false; }
  };
  return std::make_unique<NoWalk>();
}

StartAhead MakeProgramsAhead(const std::vector<WalkAim>&) {
  return [](bool) {};
}

KernelLoad KernelLoadNeeded() { return KernelLoad::kFresh; }

#endif

}  // namespace quarrow::platform::detail
