#include "platform/proc_facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/owned_fd.h"

namespace quarrow::platform {

namespace {

// Reads a small /proc file completely (they are produced in one go, but a
// short read is still possible in principle).
bool ReadSmallFile(int dirFd, const char* name, std::string& out) {
  const OwnedFd fd(openat(dirFd, name, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  out.clear();
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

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

// Field 22 of /proc/PID/stat: clock ticks from boot to the process start.
// The command name (field 2) may hold blanks and parentheses, so counting
// starts after the last ')'.
bool ParseStartTicks(const std::string& stat, uint64_t& ticks) {
  const auto closeParen = stat.rfind(')');
  if (closeParen == std::string::npos) return false;
  std::size_t pos = closeParen + 1;
  for (int field = 3; field <= 22; ++field) {
    while (pos < stat.size() && stat[pos] == ' ') ++pos;
    if (pos >= stat.size()) return false;
    if (field == 22) break;
    pos = stat.find(' ', pos);
    if (pos == std::string::npos) return false;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(stat.c_str() + pos, &end, 10);
  if (errno != 0 || end == stat.c_str() + pos) return false;
  ticks = v;
  return true;
}

// Boot time in seconds since 1970 ("btime" of /proc/stat); 0 when unknown.
uint64_t ReadBootTime() {
  std::string text;
  if (!ReadSmallFile(AT_FDCWD, "/proc/stat", text)) return 0;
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

}  // namespace

bool ReadProcessFacts(uint32_t pid, ProcessFacts& out) {
  if (pid == 0) return false;
  const std::string dir = "/proc/" + std::to_string(pid);
  const OwnedFd procDir(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!procDir.valid()) return false;

  ProcessFacts facts;
  facts.exe = ReadExeLink(procDir.get());

  std::string stat;
  uint64_t ticks = 0;
  const long hz = sysconf(_SC_CLK_TCK);
  const uint64_t boot = BootTime();
  if (hz > 0 && boot != 0 && ReadSmallFile(procDir.get(), "stat", stat) && ParseStartTicks(stat, ticks)) {
    const auto perSecond = static_cast<uint64_t>(hz);
    facts.startTime = kUnixEpochAsFileTime + boot * 10000000ULL + (ticks / perSecond) * 10000000ULL +
                      (ticks % perSecond) * 10000000ULL / perSecond;
  }
  out = std::move(facts);
  return true;
}

bool ReadParentProcessId(uint32_t pid, uint32_t& parent) {
  if (pid == 0) return false;
  std::string status;
  if (!ReadSmallFile(AT_FDCWD, ("/proc/" + std::to_string(pid) + "/status").c_str(), status)) return false;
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
