// How many threads walk /proc for one scan (the usage index and the
// descriptor scan alike).
#pragma once

#include <cstddef>

namespace quarrow::platform {

// The thread count for a walk over that many processes on this machine,
// from its usable CPUs and how many of them other tasks keep busy right
// now: at least 1.
unsigned ProcWalkThreads(std::size_t processes);

}  // namespace quarrow::platform
