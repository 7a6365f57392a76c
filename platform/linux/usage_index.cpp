#include "platform/usage_index.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/errno_map.h"
#include "platform/fd_scan.h"
#include "platform/scan_road.h"
#include "platform/scan_threads.h"
#include "platform/linux/usage_walk.h"

namespace quarrow::platform {

namespace {

std::atomic<uint64_t> gBuildCount{0};

using detail::Use;

}  // namespace

struct UsageIndex::Data {
  int threads = 0;  // 0: the walk picks
  bool built = false;
  bool sorted = false;  // every part sorted and unique
  int unsortedProbes = 0;
  std::vector<uint64_t> focus;  // the inodes FocusOn named
  bool narrowed = false;        // the walk holds only uses of the focus
  detail::UsageWalk walk;
};

UsageIndex::UsageIndex(int threads) : data_(std::make_unique<Data>()) { data_->threads = std::max(threads, 0); }

UsageIndex::~UsageIndex() = default;

bool UsageIndex::built() const { return data_->built; }

uint64_t UsageIndex::BuildCount() { return gBuildCount.load(); }

namespace {

void SortParts(std::vector<detail::UseRun>& parts) {
  const auto sortPart = [](detail::UseRun& part) noexcept {
    std::sort(part.begin(), part.end());
    part.resize_down(static_cast<std::size_t>(std::unique(part.begin(), part.end()) - part.begin()));
  };
  std::vector<std::thread> sorters;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    try {
      sorters.emplace_back(sortPart, std::ref(parts[i]));
    } catch (const std::system_error&) {
      sortPart(parts[i]);
    }
  }
  if (!parts.empty()) sortPart(parts[0]);
  for (std::thread& t : sorters) t.join();
}

// A process /proc lists that the kernel's walk did not hand over (on one
// machine its PID 1, outside the reader's user namespace, never comes out
// of the task iterator) is walked through /proc, in a part of its own:
// found there, or counted as not looked into, never silently missed.
void WalkProcessesOnlyProcLists(const std::vector<uint32_t>& listed, detail::UsageWalk& walk) {
  std::vector<uint32_t> all;
  if (!ListProcessIds(all)) return;
  std::sort(all.begin(), all.end());
  std::vector<uint32_t> only;
  std::set_difference(all.begin(), all.end(), listed.begin(), listed.end(), std::back_inserter(only));
  if (only.empty()) return;
  detail::UsageWalk more;
  if (!detail::WalkProcUsesOf(only, 1, more)) throw std::bad_alloc();
  for (detail::UseRun& part : more.parts) walk.parts.push_back(std::move(part));
  walk.denied += more.denied;
  if (walk.resourceError == 0) walk.resourceError = more.resourceError;
}

// The uses from the kernel road, when it runs here, as parts left in the
// order they came; false leaves the walk empty. Batches are dealt to the
// parts in turn, so that each can be sorted on a thread of its own once
// enough probes ask for it. Every (process, way) comes once from the
// kernel, so no use can be in two parts.
bool WalkInKernel(detail::UsageWalk& walk, const std::vector<uint64_t>& focus, bool& narrowed) {
  if (!KernelRoadWanted()) return false;
  struct Sink final : KernelUseSink {
    explicit Sink(std::vector<detail::UseRun>& into) : parts(into) {}
    void Take(const KernelUse* batch, std::size_t count) override {
      detail::UseRun& out = parts[next++ % parts.size()];
      for (std::size_t i = 0; i < count; ++i) out.push_back(Use{batch[i].dev, batch[i].ino, batch[i].pid, batch[i].way});
    }
    std::vector<detail::UseRun>& parts;
    std::size_t next = 0;
  };
  std::vector<detail::UseRun> parts(ProcWalkThreads(SIZE_MAX));
  Sink sink(parts);
  std::vector<uint32_t> listed;
  if (!WalkKernelUses(sink, focus, &narrowed, &listed)) {
    narrowed = false;
    return false;
  }
  walk.parts = std::move(parts);
  WalkProcessesOnlyProcLists(listed, walk);
  return true;
}

// A query of a file or two probes the index a few times: a pass over
// every use costs a tenth of sorting them, so the parts are sorted only
// when the probes keep coming.
constexpr int kProbesBeforeSorting = 4;

}  // namespace

int UsageIndex::Users(const std::string& path, std::vector<uint32_t>& pids) {
  pids.clear();
  uint64_t dev = 0, ino = 0;
  if (!detail::StatInode(AT_FDCWD, path.c_str(), dev, ino)) return MapErrno(errno);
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

void UsageIndex::FocusOn(std::vector<uint64_t> inodes) {
  if (!data_->built) data_->focus = std::move(inodes);
}

int UsageIndex::UsesOf(uint64_t dev, uint64_t ino, std::vector<ObjectUse>& uses) {
  uses.clear();
  if (data_->built && data_->narrowed &&
      std::find(data_->focus.begin(), data_->focus.end(), ino) == data_->focus.end()) {
    // Asked about an object the narrowed walk left out: walk again in full.
    data_->walk = detail::UsageWalk{};
    data_->built = data_->sorted = data_->narrowed = false;
    data_->unsortedProbes = 0;
    data_->focus.clear();
  }
  if (!data_->built) {
    try {
      data_->narrowed = false;
      if (!WalkInKernel(data_->walk, data_->focus, data_->narrowed)) {
        if (!detail::WalkProcUses(data_->threads, data_->walk)) return MapErrno(ENOMEM);
        NoteProcRoadTaken();
        data_->sorted = true;
      }
    } catch (const std::bad_alloc&) {
      return MapErrno(ENOMEM);
    }
    data_->built = true;
    ++gBuildCount;
  }
  if (!data_->sorted && ++data_->unsortedProbes > kProbesBeforeSorting) {
    SortParts(data_->walk.parts);
    data_->sorted = true;
  }
  const Use low{dev, ino, 0, INT32_MIN};
  try {
    for (const detail::UseRun& part : data_->walk.parts) {
      if (!data_->sorted) {
        for (const Use& use : part)
          if (use.dev == dev && use.ino == ino) uses.push_back(ObjectUse{use.pid, use.way});
        continue;
      }
      for (auto it = std::lower_bound(part.begin(), part.end(), low); it != part.end() && it->dev == dev && it->ino == ino;
           ++it) {
        uses.push_back(ObjectUse{it->pid, it->way});
      }
    }
    // Each part holds other processes: ordering by PID and way is all the
    // joining there is.
    const auto before = [](const ObjectUse& a, const ObjectUse& b) { return a.pid != b.pid ? a.pid < b.pid : a.way < b.way; };
    std::sort(uses.begin(), uses.end(), before);
    uses.erase(std::unique(uses.begin(), uses.end(),
                           [](const ObjectUse& a, const ObjectUse& b) { return a.pid == b.pid && a.way == b.way; }),
               uses.end());
  } catch (const std::bad_alloc&) {
    uses.clear();
    return MapErrno(ENOMEM);
  }
  return 0;
}

int32_t UsageIndex::UninspectedProcesses() const { return data_->walk.denied; }

int UsageIndex::ResourceError() const { return data_->walk.resourceError == 0 ? 0 : MapErrno(data_->walk.resourceError); }

}  // namespace quarrow::platform
