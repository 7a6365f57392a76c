// The kernel road's side of platform::RoadTakenName, and the rule that
// decides whether the kernel road is worth loading.
#pragma once

#include <cstdint>

namespace quarrow::platform::detail {

void NoteKernelRoadTaken();

// Open files of the whole system (/proc/sys/fs/file-nr); 0 when unreadable.
uint64_t OpenFilesOfSystem();

// How far the kernel road's program is from running: loaded by this
// process already; kept from an earlier load of this boot (the kernel only
// verifies it); to be loaded afresh and then kept (root, on a boot where
// no load failed yet); or to be loaded afresh every time (not root, or a
// load already failed on this boot or in this process).
enum class KernelLoad { kLoaded, kKept, kFreshThenKept, kFresh };
KernelLoad KernelLoadNeeded();

// Whether a walk in the kernel, load included, is expected to finish
// before a walk over /proc on walkThreads threads, for a system with
// openFiles open files. A load that will be kept is counted as kept: the
// first query of a boot pays for the ones after it.
bool KernelRoadPays(uint64_t openFiles, unsigned walkThreads, KernelLoad load);

}  // namespace quarrow::platform::detail
