// The records behind the usage index and the /proc walk that gathers
// them: for every readable process, the identity (device, inode) of each
// open descriptor, file-backed mapping, working directory, root and
// executable, with the way it is used.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

#include "platform/linux/mapped_array.h"

namespace quarrow::platform::detail {

// The way fills what would otherwise be padding: a use costs 24 bytes
// with or without it.
struct Use {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t pid = 0;
  int32_t way = 0;  // descriptor number, or one of the kUse* values
  auto operator<=>(const Use&) const = default;
};
static_assert(sizeof(Use) == 24);

using UseRun = MappedArray<Use>;

struct UsageWalk {
  // Each part sorted and unique; every use of one process is in one part.
  std::vector<UseRun> parts;
  int32_t denied = 0;     // processes that could not be looked into
  int resourceError = 0;  // errno of the first shortage that hid a process (or all of them)
};

// Walks every process of /proc but this one on up to threads threads.
// Returns false only when memory ran out.
bool WalkProcUses(int threads, UsageWalk& out);
// The same for the processes pids (this one left out).
bool WalkProcUsesOf(const std::vector<uint32_t>& pids, int threads, UsageWalk& out);

// Device and inode of name below dirFd (AT_FDCWD for a path), without
// revalidation. false with errno set when it cannot be examined.
bool StatInode(int dirFd, const char* name, uint64_t& dev, uint64_t& ino);

}  // namespace quarrow::platform::detail
