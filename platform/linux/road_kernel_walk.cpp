// The kernel road's loader and reader: the task walk program (bpf/
// task_walk.bpf.c) is opened from the skeleton the build generates, loaded
// and attached once per process, and each walk reads its three iterators.
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/owned_fd.h"
#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/overlapped_records.h"
#include "platform/linux/road_taken.h"
#include "platform/linux/road_walk_cache.h"

#if QUARROW_BPF_ROAD
#include <bpf/bpf.h>
#include <bpf/libbpf.h>

#include "road_walk.skel.h"
#endif

namespace quarrow::platform::detail {

unsigned long long UserDevice(unsigned int kernelDev) { return makedev(kernelDev >> 20, kernelDev & 0xFFFFF); }

bool StatDiffersOnFileSystem(unsigned int magic) {
  constexpr unsigned int kBtrfs = 0x9123683E;
  constexpr unsigned int kBcachefs = 0xCA451A4E;
  constexpr unsigned int kOverlay = 0x794C7630;
  return magic == kBtrfs || magic == kBcachefs || magic == kOverlay;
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
  std::array<OwnedFd, kPrograms> links;
};

WalkCacheKey ProgramKey() {
  std::size_t size = 0;
  const void* object = road_walk::elf_bytes(&size);
  return CurrentWalkCacheKey(object, size);
}

// The kept programs of this boot: no type information to read, no field
// access to place; the kernel verifies each program as it loads it.
std::shared_ptr<LoadedWalk> LoadKept(const CachedWalk& kept) {
  if (kept.programs.size() != kPrograms) return nullptr;
  auto walk = std::make_shared<LoadedWalk>();
  for (std::size_t i = 0; i < kPrograms; ++i) {
    const CachedProgram& program = kept.programs[i];
    if (program.name != kProgramNames[i] || program.instructions.empty() || RefersOutside(program.instructions))
      return nullptr;
    LIBBPF_OPTS(bpf_prog_load_opts, options, .expected_attach_type = BPF_TRACE_ITER,
                .attach_btf_id = program.attachTypeId);
    const OwnedFd loaded(bpf_prog_load(BPF_PROG_TYPE_TRACING, program.name.c_str(), "GPL",
                                       reinterpret_cast<const bpf_insn*>(program.instructions.data()),
                                       program.instructions.size(), &options));
    if (!loaded.valid()) return nullptr;
    walk->links[i].reset(bpf_link_create(loaded.get(), 0, BPF_TRACE_ITER, nullptr));
    if (!walk->links[i].valid()) return nullptr;
  }
  return walk;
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
    // The link lives as long as a descriptor of it: a copy outlives
    // libbpf's object and the skeleton, whose memory goes now.
    walk->links[i].reset(fcntl(bpf_link__fd(link), F_DUPFD_CLOEXEC, 0));
    bpf_link__destroy(link);
    if (!walk->links[i].valid()) return nullptr;
    if (keepable) keepable = KeepProgram(programs[i], kept.programs.emplace_back());
  }
  if (keepable) StoreCachedWalk(kept);
  return walk;
}

std::shared_ptr<LoadedWalk> Load() {
  libbpf_set_print(Silent);
  const WalkCacheKey key = ProgramKey();
  CachedWalk kept;
  if (ReadCachedWalk(key, kept)) {
    if (auto walk = LoadKept(kept)) return walk;
  }
  auto walk = LoadFresh(key);
  // The failure is noted for this boot, so that the choice of road stops
  // counting on a load that will be kept.
  if (walk == nullptr) StoreCachedWalk(CachedWalk{key, {}});
  return walk;
}

std::mutex gLoadLock;
bool gLoadTried = false;               // guarded by gLoadLock
std::shared_ptr<LoadedWalk> gLoaded;   // guarded by gLoadLock
pid_t gLoadedBy = 0;    // guarded by gLoadLock
uid_t gLoadedAs = 0;    // guarded by gLoadLock

std::shared_ptr<LoadedWalk> Acquire() {
  const std::lock_guard<std::mutex> guard(gLoadLock);
  // A forked child or a process that gave up its privilege since the load
  // must not walk with what it inherited: it loads again, as what it is now.
  if (gLoadTried && (gLoadedBy != getpid() || gLoadedAs != geteuid())) gLoadTried = false;
  if (!gLoadTried) {
    gLoadTried = true;
    gLoadedBy = getpid();
    gLoadedAs = geteuid();
    gLoaded = Load();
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
  const WalkCacheKey key = ProgramKey();
  if (geteuid() != 0 || key.bootId.empty()) return KernelLoad::kFresh;
  CachedWalk kept;
  if (!ReadCachedWalk(key, kept)) return KernelLoad::kFreshThenKept;
  // An entry without programs notes that a load failed on this boot.
  return kept.programs.empty() ? KernelLoad::kFresh : KernelLoad::kKept;
}

namespace {

void Drop() {
  const std::lock_guard<std::mutex> guard(gLoadLock);
  gLoaded.reset();
}

// One pass of one iterator. Records can straddle two reads: the piece
// left over moves to the front of the buffer.
bool ReadIterator(const OwnedFd& link, std::vector<road_record>& buffer, const RecordSink& sink) {
  const OwnedFd iterator(bpf_iter_create(link.get()));
  if (!iterator.valid()) return false;
  char* const base = reinterpret_cast<char*>(buffer.data());
  const std::size_t capacity = buffer.size() * sizeof(road_record);
  std::size_t held = 0;
  for (;;) {
    const ssize_t n = read(iterator.get(), base + held, capacity - held);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return held == 0;
    held += static_cast<std::size_t>(n);
    const std::size_t whole = held / sizeof(road_record);
    if (whole > 0) sink(buffer.data(), whole);
    const std::size_t rest = held - whole * sizeof(road_record);
    if (rest > 0) std::memmove(base, base + whole * sizeof(road_record), rest);
    held = rest;
  }
}

}  // namespace

bool ReadTaskRecords(const RecordSink& objects, const RecordSink& mappings) {
  const std::shared_ptr<LoadedWalk> walk = Acquire();
  if (walk == nullptr) return false;
  // 256 KiB per pass: a few hundred reads for a million descriptors.
  constexpr std::size_t kRecords = 256 * 1024 / sizeof(road_record);
  std::vector<road_record> buffer(kRecords);
  if (!ReadIterator(walk->links[kTasks], buffer, objects)) {
    Drop();
    return false;
  }
  // Each pass runs on one CPU in the kernel: the descriptor and the
  // mapping passes run side by side.
  std::vector<road_record> mapBuffer(kRecords);
  bool mapped = false;
  std::thread helper;
  // A sink that runs out of memory ends the walk as a failure; no
  // exception leaves the helper thread or skips its join.
  const auto readMappings = [&]() noexcept {
    try {
      mapped = ReadIterator(walk->links[kMappings], mapBuffer, mappings);
    } catch (...) {
      mapped = false;
    }
  };
  try {
    helper = std::thread(readMappings);
  } catch (const std::system_error&) {
    readMappings();
  }
  // The descriptor pass is the long one: the kernel fills the next pieces
  // while this thread takes in the records of the last.
  const OwnedFd fileIterator(bpf_iter_create(walk->links[kFiles].get()));
  const bool files = fileIterator.valid() &&
                     ReadRecordsOverlapped(fileIterator.get(), sizeof(road_record), sizeof buffer[0] * kRecords,
                                           [&](const void* records, std::size_t count) {
                                             objects(static_cast<const road_record*>(records), count);
                                           });
  if (helper.joinable()) helper.join();
  if (!files || !mapped) Drop();
  return files && mapped;
}

#else

bool ReadTaskRecords(const RecordSink&, const RecordSink&) { return false; }

KernelLoad KernelLoadNeeded() { return KernelLoad::kFresh; }

#endif

}  // namespace quarrow::platform::detail
