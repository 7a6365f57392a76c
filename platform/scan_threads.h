// How many threads walk /proc for one scan (the usage index and the
// descriptor scan alike).
#pragma once

#include <cstddef>

namespace quarrow::platform {

// The thread count for a walk over that many processes on this machine:
// at least 1.
unsigned ProcWalkThreads(std::size_t processes);

}  // namespace quarrow::platform
