// Linux facilities Windows has no counterpart of, answered honestly:
// no socket bound to a file name, no /proc/locks, no SIGPIPE, no X11 or
// Wayland display named in the environment.
#include <cerrno>

#include "platform/broken_pipe.h"
#include "platform/display_env.h"
#include "platform/file_locks.h"
#include "platform/heap_growth.h"
#include "platform/unix_sockets.h"

namespace quarrow::platform {

std::vector<BoundSocket> ListBoundSockets() { return {}; }
std::vector<uint64_t> BoundSocketInodes(const std::string&) { return {}; }
uint64_t SocketFileSystemDevice() { return 0; }

// The kernel's lock lines do not exist here: no line is one.
bool ParseFileLockLine(std::string_view, FileLock&) { return false; }
int ReadFileLocks(std::vector<FileLock>& out) {
  out.clear();
  return ENOSYS;
}
int ReadDescriptorLocks(uint32_t, int, std::vector<FileLock>& out) {
  out.clear();
  return ENOSYS;
}

// A write to a pipe whose reader has gone already fails (ERROR_NO_DATA).
void FailWritesToClosedPipes() {}

NamedDisplays DisplaysFromEnvironment() { return {}; }

// The process heap grows as Windows sees fit.
void GrowHeapInLargeSteps() {}

}  // namespace quarrow::platform
