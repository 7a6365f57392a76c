// Which road the environment asks for, and which one the last walk took.
#include <fcntl.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/fs_read.h"
#include "platform/linux/road_taken.h"
#include "platform/linux/road_wanted.h"
#include "platform/scan_threads.h"
#include "platform/scan_road.h"

namespace quarrow::platform {

namespace {

std::atomic<bool> gLastWalkInKernel{false};

}  // namespace

namespace {

bool RoadAsked(const char* name) {
  const char* road = std::getenv("QUARROW_ROAD");
  return road != nullptr && std::strcmp(road, name) == 0;
}

bool ProcRoadAsked() { return RoadAsked("proc"); }

}  // namespace

bool KernelRoadWanted() {
  if (ProcRoadAsked()) return false;
  if (RoadAsked("bpf")) return true;
  return detail::KernelRoadPays(detail::OpenFilesOfSystem(), ProcWalkThreads(SIZE_MAX), detail::KernelLoadNeeded());
}

// Whether the kernel road is taken, once the loader has weighed it; the
// programs named ahead meanwhile are started or given up as soon as that
// is known.
struct KernelRoadPreload::Choice {
  std::mutex lock;
  bool told = false;           // guarded by lock
  bool taken = false;          // guarded by lock
  detail::StartAhead pending;  // guarded by lock

  void Tell(bool roadTaken) noexcept {
    detail::StartAhead start;
    {
      const std::lock_guard<std::mutex> guard(lock);
      told = true;
      taken = roadTaken;
      start.swap(pending);
    }
    if (start) start(roadTaken);
  }

  void Then(detail::StartAhead start) {
    detail::StartAhead earlier;
    bool roadTaken = false;
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (!told) {
        earlier.swap(pending);
        pending.swap(start);  // start is left empty: Tell runs it
      }
      roadTaken = taken;
    }
    if (earlier) earlier(false);
    if (start) start(roadTaken);
  }
};

// A fresh load takes a tenth of a second, far longer than what it would
// overlap: only a kept program is loaded ahead. Whether the road is wanted
// at all (a few /proc and /run reads) is weighed on that thread too.
KernelRoadPreload::KernelRoadPreload() {
  if (ProcRoadAsked()) return;
  try {
    choice_ = std::make_shared<Choice>();
    // A road asked for by name needs no weighing: the programs named
    // ahead need not wait for the loader's thread to run.
    const bool asked = RoadAsked("bpf");
    if (asked) choice_->Tell(true);
    loader_ = std::thread([choice = choice_, asked]() noexcept {
      bool wanted = asked;
      try {
        wanted = wanted || KernelRoadWanted();
      } catch (...) {
        // Out of memory: the walks weigh it again.
      }
      if (!asked) choice->Tell(wanted);
      if (wanted) detail::LoadKeptTaskWalk();
    });
  } catch (...) {
    // No thread to spare (or no memory for it): the first walk loads it.
    choice_.reset();
  }
}

KernelRoadPreload::~KernelRoadPreload() {
  if (loader_.joinable()) loader_.join();
}

// The programs are made from the kept ones, once the loader has weighed
// the road (no thread is started for a query on the /proc road): each
// verifies on a CPU of its own while the process pass's program does.
void KernelRoadPreload::Aim(const std::vector<uint64_t>& fileViewInodes, const WalkFocus* scan) {
  if (choice_ == nullptr) return;
  std::vector<detail::WalkAim> aims;
  if (!fileViewInodes.empty()) aims.push_back(detail::WalkAim{fileViewInodes});
  detail::WantedPlaces files, mappings;
  if (scan != nullptr && detail::PlacesOf(*scan, files, mappings)) aims.push_back(detail::WalkAim{{}, &files, &mappings});
  if (!aims.empty()) choice_->Then(detail::MakeProgramsAhead(aims));
}

const char* RoadTakenName() { return gLastWalkInKernel.load() ? "bpf" : "proc"; }

void NoteProcRoadTaken() { gLastWalkInKernel.store(false); }

namespace detail {

void NoteKernelRoadTaken() { gLastWalkInKernel.store(true); }

uint64_t OpenFilesOfSystem() {
  // "allocated free maximum": the first is every open file of the system.
  std::string text;
  if (ReadWholeFile(AT_FDCWD, "/proc/sys/fs/file-nr", text) != 0) return 0;
  return std::strtoull(text.c_str(), nullptr, 10);
}

// Measured on 8 cores, quiet machine, medians of one query:
//
//   open descriptors   /proc road   kernel road (fresh load)
//        41 k             45 ms        132 ms
//     1,003 k            627 ms        643 ms
//
// A fresh load costs about 0.1 s whatever the system holds: libbpf reads
// and searches the kernel's whole type information to place the program's
// field accesses (about 80 ms of it), then the kernel verifies it. A kept
// program skips the placing: its three passes verify in about 1 ms each.
// After that a descriptor costs the kernel road about 0.5 us on one CPU,
// and the /proc road about 5 us of CPU shared among its threads. So a
// fresh load pays only where the walk over /proc is long (past about 800 k
// open files with eight idle threads, 130 k when a busy machine leaves the
// walk four); a kept or loaded program pays almost everywhere. Where a
// fresh load will be kept, the first query of the boot takes it even on a
// small system: the ones after it load the kept program.
bool KernelRoadPays(uint64_t openFiles, unsigned walkThreads, KernelLoad load) {
  const double loadSeconds = load == KernelLoad::kFresh                                           ? 0.1
                            : load == KernelLoad::kKept || load == KernelLoad::kFreshThenKept ? 0.004
                                                                                             : 0.0;
  constexpr double kKernelPerFile = 0.5e-6;
  constexpr double kProcPerFileOneThread = 5.0e-6;
  const double files = static_cast<double>(openFiles);
  const double threads = walkThreads == 0 ? 1.0 : static_cast<double>(walkThreads);
  return loadSeconds + files * kKernelPerFile < files * kProcPerFileOneThread / threads;
}

// Measured on 8 cores (the iterator alone, one thread, 371 processes and
// 43 k descriptors, medians of three): one iterator over all tasks reads a
// descriptor in about 0.3 us; an iterator limited to one process costs
// about 11 us to make, open and close (link 3, iterator 3, closing both 5)
// and 4 us more to read than the same records take in the pass over all
// tasks. Spread over the walk threads, with about 0.1 ms to start them,
// the per-process pass pays on any machine with more than a few dozen
// descriptors per process; on a tiny system, or with one thread, the pass
// over all tasks stays.
bool PerProcessPassPays(std::size_t processes, uint64_t openFiles, unsigned walkThreads) {
  if (walkThreads < 2) return false;
  constexpr double kPerFile = 0.3e-6;
  constexpr double kPerProcess = 15e-6;
  constexpr double kThreadsStart = 0.1e-3;
  const double files = static_cast<double>(openFiles);
  const double oneIterator = files * kPerFile;
  const double perProcess =
      (static_cast<double>(processes) * kPerProcess + files * kPerFile) / static_cast<double>(walkThreads) +
      kThreadsStart;
  return perProcess < oneIterator;
}

}  // namespace detail

}  // namespace quarrow::platform
