// Whether a PID is a kernel thread: the one fact the scans need of every
// process they meet, not only of holders (platform/proc_facts.h has those).
#pragma once

#include <cstdint>

namespace quarrow::platform {

// True for PID 2 and every thread the kernel runs (PF_KTHREAD); false when
// the process has gone.
bool IsKernelThread(uint32_t pid);

}  // namespace quarrow::platform
