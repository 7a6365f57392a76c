// The kernel road's loader and reader: the task walk program (bpf/
// task_walk.bpf.c) is opened from the skeleton the build generates, loaded
// and attached once per process, and each walk reads its three iterators.
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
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

// The loaded program and its attached iterators; kept for the life of the
// process once loaded, like a library loaded on first use.
struct LoadedWalk {
  road_walk* skeleton = nullptr;
  bpf_link* tasks = nullptr;
  bpf_link* files = nullptr;
  bpf_link* mappings = nullptr;
};

LoadedWalk* LoadOnce() {
  static std::once_flag once;
  static LoadedWalk* loaded = nullptr;
  std::call_once(once, [] {
    libbpf_set_print(Silent);
    road_walk* skeleton = road_walk::open_and_load();
    if (skeleton == nullptr) return;
    auto* walk = new LoadedWalk{skeleton, bpf_program__attach_iter(skeleton->progs.road_tasks, nullptr),
                                bpf_program__attach_iter(skeleton->progs.road_files, nullptr),
                                bpf_program__attach_iter(skeleton->progs.road_mappings, nullptr)};
    if (walk->tasks == nullptr || walk->files == nullptr || walk->mappings == nullptr) {
      for (bpf_link* link : {walk->tasks, walk->files, walk->mappings})
        if (link != nullptr) bpf_link__destroy(link);
      road_walk::destroy(skeleton);
      delete walk;
      return;
    }
    loaded = walk;
  });
  return loaded;
}

// One pass of one iterator. Records can straddle two reads: the piece
// left over moves to the front of the buffer.
bool ReadIterator(bpf_link* link, std::vector<road_record>& buffer,
                  const std::function<void(const road_record*, std::size_t)>& sink) {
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

bool ReadTaskRecords(const std::function<void(const road_record*, std::size_t)>& sink) {
  LoadedWalk* walk = LoadOnce();
  if (walk == nullptr) return false;
  // 256 KiB: a few hundred reads for a million descriptors.
  std::vector<road_record> buffer(256 * 1024 / sizeof(road_record));
  return ReadIterator(walk->tasks, buffer, sink) && ReadIterator(walk->files, buffer, sink) &&
         ReadIterator(walk->mappings, buffer, sink);
}

#else

bool ReadTaskRecords(const std::function<void(const road_record*, std::size_t)>&) { return false; }

#endif

}  // namespace quarrow::platform::detail
