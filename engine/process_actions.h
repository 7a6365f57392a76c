#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrow {

// 1 when the process has ended, 0 otherwise (refused: a critical process,
// this program or a process it started; not signalled; or still there 3
// seconds after SIGKILL); message (optional, cut to
// capacity - 1 units) is empty on success and says why on failure.
int TerminateOwnerProcess(uint32_t pid, std::string* message, std::size_t capacity = 512);

// Number of windows asked to close (0 or more), or -1 when the PID is refused.
int CloseOwnerWindows(uint32_t pid);

}  // namespace quarrow
