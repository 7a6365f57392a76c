// The kernel road's loader and reader: the task walk program (bpf/
// task_walk.bpf.c) is opened from the skeleton the build generates, loaded
// and attached once per process, and each walk reads its three iterators.
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/owned_fd.h"
#include "platform/linux/bpf/road_reader.h"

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

// The loaded program and its attached iterators. Loaded on first use and
// kept for the life of the process, like a library loaded on first use;
// dropped when a walk fails, so that the descriptors it holds go back to
// the /proc road that takes over.
struct LoadedWalk {
  road_walk* skeleton = nullptr;
  bpf_link* tasks = nullptr;
  bpf_link* files = nullptr;
  bpf_link* mappings = nullptr;

  LoadedWalk() = default;
  LoadedWalk(const LoadedWalk&) = delete;
  LoadedWalk& operator=(const LoadedWalk&) = delete;
  ~LoadedWalk() {
    for (bpf_link* link : {tasks, files, mappings})
      if (link != nullptr) bpf_link__destroy(link);
    if (skeleton != nullptr) road_walk::destroy(skeleton);
  }
};

std::mutex gLoadLock;
bool gLoadTried = false;               // guarded by gLoadLock
std::shared_ptr<LoadedWalk> gLoaded;   // guarded by gLoadLock

std::shared_ptr<LoadedWalk> Load() {
  libbpf_set_print(Silent);
  auto walk = std::make_shared<LoadedWalk>();
  walk->skeleton = road_walk::open_and_load();
  if (walk->skeleton == nullptr) return nullptr;
  walk->tasks = bpf_program__attach_iter(walk->skeleton->progs.road_tasks, nullptr);
  walk->files = bpf_program__attach_iter(walk->skeleton->progs.road_files, nullptr);
  walk->mappings = bpf_program__attach_iter(walk->skeleton->progs.road_mappings, nullptr);
  if (walk->tasks == nullptr || walk->files == nullptr || walk->mappings == nullptr) return nullptr;
  return walk;
}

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

void Drop() {
  const std::lock_guard<std::mutex> guard(gLoadLock);
  gLoaded.reset();
}

// One pass of one iterator. Records can straddle two reads: the piece
// left over moves to the front of the buffer.
bool ReadIterator(bpf_link* link, std::vector<road_record>& buffer, const RecordSink& sink) {
  const OwnedFd iterator(bpf_iter_create(bpf_link__fd(link)));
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
  if (!ReadIterator(walk->tasks, buffer, objects)) {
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
      mapped = ReadIterator(walk->mappings, mapBuffer, mappings);
    } catch (...) {
      mapped = false;
    }
  };
  try {
    helper = std::thread(readMappings);
  } catch (const std::system_error&) {
    readMappings();
  }
  bool files = false;
  try {
    files = ReadIterator(walk->files, buffer, objects);
  } catch (...) {
    files = false;
  }
  if (helper.joinable()) helper.join();
  if (!files || !mapped) Drop();
  return files && mapped;
}

#else

bool ReadTaskRecords(const RecordSink&, const RecordSink&) { return false; }

#endif

}  // namespace quarrow::platform::detail
