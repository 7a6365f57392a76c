#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process_class.h"

namespace quarrow::platform {

namespace {
constexpr unsigned long kPfKthread = 0x00200000;  // linux/sched.h
}

bool IsKernelThread(uint32_t pid) {
  if (pid == 2) return true;
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  const ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  // The command name may hold blanks and parentheses: fields start after
  // the last ')'. flags is field 9, the 7th after it.
  std::string s(buf, static_cast<size_t>(n));
  const auto close_paren = s.rfind(')');
  if (close_paren == std::string::npos) return false;
  size_t pos = close_paren + 2;
  for (int field = 3; field < 9 && pos < s.size(); ++field) {
    pos = s.find(' ', pos);
    if (pos == std::string::npos) return false;
    ++pos;
  }
  const unsigned long flags = std::strtoul(s.c_str() + pos, nullptr, 10);
  return (flags & kPfKthread) != 0;
}

}  // namespace quarrow::platform
