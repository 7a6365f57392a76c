// The kernel road's side of platform::RoadTakenName, and the rule that
// decides whether the kernel road is worth loading.
#pragma once

#include <cstdint>

namespace quarrow::platform::detail {

void NoteKernelRoadTaken();

// Open files of the whole system (/proc/sys/fs/file-nr); 0 when unreadable.
uint64_t OpenFilesOfSystem();

// Whether a walk in the kernel is expected to finish before a walk over
// /proc on walkThreads threads, for a system with openFiles open files.
bool KernelRoadPays(uint64_t openFiles, unsigned walkThreads);

}  // namespace quarrow::platform::detail
