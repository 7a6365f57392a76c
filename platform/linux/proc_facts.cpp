#include "platform/proc_facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_io.h"
#include "base/owned_fd.h"
#include "platform/linux/fs_read.h"
#include "platform/linux/proc_stat.h"
#include "platform/linux/systemd_unit.h"

namespace quarrow::platform {

namespace {

std::optional<std::string> ReadExeLink(int procDirFd) {
  // /proc links can exceed PATH_MAX for deep paths; grow up to the program's
  // path buffer size, then give up.
  for (std::size_t size = 512; size <= 65536; size *= 2) {
    std::string buf(size, '\0');
    const ssize_t n = readlinkat(procDirFd, "exe", buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      if (buf.empty()) return std::nullopt;
      return buf;
    }
  }
  return std::nullopt;
}

// Boot time in seconds since 1970 ("btime" of /proc/stat); 0 when unknown.
uint64_t ReadBootTime() {
  std::string text;
  if (detail::ReadWholeFile(AT_FDCWD, "/proc/stat", text) != 0) return 0;
  const auto at = text.find("\nbtime ");
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + 7, nullptr, 10);
}

uint64_t BootTime() {
  // Fixed for the life of the system; /proc/stat is large on big machines,
  // so it is read once.
  static const uint64_t bootTime = ReadBootTime();
  return bootTime;
}

// The start time as a FILETIME; 0 when the clock rate or boot time is unknown.
uint64_t StartTimeOf(uint64_t ticks) {
  const long hz = sysconf(_SC_CLK_TCK);
  const uint64_t boot = BootTime();
  if (hz <= 0 || boot == 0) return 0;
  const auto perSecond = static_cast<uint64_t>(hz);
  return kUnixEpochAsFileTime + boot * 10000000ULL + (ticks / perSecond) * 10000000ULL +
         (ticks % perSecond) * 10000000ULL / perSecond;
}

// Reads a /proc file of one record (stat, cgroup) into text. Such a file
// hands over all of its text at the first read when the buffer holds it,
// so a short read is its end and the read that would return nothing is
// left out; a longer text is read on to its end. 0 or errno.
int ReadOneRecordFile(int dirFd, const char* name, std::string& text) {
  const OwnedFd fd(openat(dirFd, name, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  char buffer[4096];
  ssize_t n = 0;
  do {
    n = read(fd.get(), buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno;
  text.assign(buffer, static_cast<std::size_t>(n));
  if (static_cast<std::size_t>(n) < sizeof buffer) return 0;
  std::string rest;
  if (const int err = ReadAll(fd.get(), rest); err != 0) return err;
  text += rest;
  return 0;
}

}  // namespace

bool ReadProcessFacts(uint32_t pid, ProcessFacts& out) {
  if (pid == 0) return false;
  const std::string dir = "/proc/" + std::to_string(pid);
  const OwnedFd procDir(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!procDir.valid()) return false;

  ProcessFacts facts;
  facts.exe = ReadExeLink(procDir.get());

  std::string text;
  detail::ProcStat stat;
  if (ReadOneRecordFile(procDir.get(), "stat", text) == 0 && detail::ParseProcStat(text, stat)) {
    facts.kernelThread = detail::IsKernelThreadStat(pid, stat.flags);
    facts.controllingTerminal = stat.ttyNr != 0;
    facts.startTime = StartTimeOf(stat.startTicks);
  }

  const bool cgroupRead = ReadOneRecordFile(procDir.get(), "cgroup", text) == 0;
  detail::SystemdUnit unit = detail::ReadSystemdUnit(pid, cgroupRead ? &text : nullptr);
  facts.unit = std::move(unit.name);
  facts.userOwned = unit.userOwned;
  out = std::move(facts);
  return true;
}

bool ReadParentProcessId(uint32_t pid, uint32_t& parent) {
  if (pid == 0) return false;
  std::string status;
  if (detail::ReadWholeFile(AT_FDCWD, ("/proc/" + std::to_string(pid) + "/status").c_str(), status) != 0) return false;
  constexpr std::string_view kKey = "\nPPid:";
  const auto at = status.find(kKey);
  if (at == std::string::npos) return false;
  const char* start = status.c_str() + at + kKey.size();
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(start, &end, 10);
  if (errno != 0 || end == start || value > UINT32_MAX) return false;
  parent = static_cast<uint32_t>(value);
  return true;
}

}  // namespace quarrow::platform
