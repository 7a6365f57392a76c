// What /proc tells about one process, read once per holder: the facts the
// engine classifies it by and those its holder records show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarrow::platform {

struct ProcessFacts {
  std::optional<std::string> exe;  // the link target of /proc/PID/exe; none when unreadable
  uint64_t startTime = 0;          // FILETIME (100-ns units since 1601-01-01 UTC); 0 unknown
  bool kernelThread = false;       // the kernel runs it (PF_KTHREAD)
  bool controllingTerminal = false;
  // The systemd unit sd-login places the process in ("cups.service"),
  // empty for none; asked only when /proc/PID/cgroup mentions a ".service"
  // or cannot be read, since only then can there be one.
  std::string unit;
  // The process belongs to a user: its session, its user manager or a unit
  // that manager started.
  bool userOwned = false;
};

// Reads every fact through one handle on /proc/PID, each file once, so
// they describe the same process even if the PID is reused meanwhile.
// False (and `out` untouched) when the process does not exist or /proc/PID
// cannot be opened.
bool ReadProcessFacts(uint32_t pid, ProcessFacts& out);

// The PID of pid's parent ("PPid" of /proc/PID/status: 0 for init and for
// a process whose parent lies outside this PID namespace). False when the
// process does not exist or cannot be read.
bool ReadParentProcessId(uint32_t pid, uint32_t& parent);

// 100-ns units between 1601-01-01 and 1970-01-01 (UTC).
inline constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

}  // namespace quarrow::platform
