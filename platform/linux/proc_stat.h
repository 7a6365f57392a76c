// The fields of /proc/PID/stat that this program reads.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarrow::platform::detail {

struct ProcStat {
  int64_t ttyNr = 0;        // field 7: device of the controlling terminal, 0 for none
  uint64_t flags = 0;       // field 9: the kernel's PF_* flags
  uint64_t startTicks = 0;  // field 22: clock ticks from boot to the process start
};

// Parses one /proc/PID/stat line. The command name (field 2) may hold
// blanks and parentheses, so fields are counted after its last ')'. False
// when the text ends before field 22 or a field read is not a number.
bool ParseProcStat(std::string_view text, ProcStat& out);

// PID 2 (kthreadd, the parent of every kernel thread) and whatever has
// PF_KTHREAD (linux/sched.h) among its flags: the kernel runs it itself.
inline bool IsKernelThreadStat(uint32_t pid, uint64_t flags) { return pid == 2 || (flags & 0x00200000u) != 0; }

}  // namespace quarrow::platform::detail
