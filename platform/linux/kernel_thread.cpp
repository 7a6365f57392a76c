#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/owned_fd.h"
#include "platform/linux/proc_stat.h"
#include "platform/process_class.h"

namespace quarrow::platform {

bool IsKernelThread(uint32_t pid) {
  if (pid == 2) return true;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const OwnedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  // The scans ask this of every process: one read, as the kernel writes the
  // whole line at once and it fits.
  char buf[1024];
  const ssize_t n = read(fd.get(), buf, sizeof buf);
  detail::ProcStat stat;
  if (n <= 0 || !detail::ParseProcStat(std::string_view(buf, static_cast<std::size_t>(n)), stat)) return false;
  return detail::IsKernelThreadStat(pid, stat.flags);
}

}  // namespace quarrow::platform
