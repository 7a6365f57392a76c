#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarrow {

// How long a process is given to go once SIGKILL was sent.
inline constexpr int kKillWaitMs = 3000;

// 1 when the process has ended, 0 otherwise (refused: a critical process,
// this program or a process it started; not signalled; or still there 3
// seconds after SIGKILL); message (optional, cut to
// capacity - 1 units) is empty on success and says why on failure.
int TerminateOwnerProcess(uint32_t pid, std::string* message, std::size_t capacity = 512);

// Number of windows asked to close (0 or more), or -1 when the PID is refused.
int CloseOwnerWindows(uint32_t pid);

// The refusals every way of ending a process shares: a critical process,
// this program, a process it started. True (with the reason in message,
// cut to capacity - 1 units) when pid must not be ended.
bool RefuseToEnd(uint32_t pid, std::string* message, std::size_t capacity);

// Why signalling pid failed, from the errno of taking the handle
// (handleTaken false) or of sending the signal.
std::string SignalFailureMessage(uint32_t pid, bool handleTaken, int error, std::size_t capacity);

}  // namespace quarrow
