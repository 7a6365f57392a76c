// How a descriptor of another process was opened (/proc/PID/fdinfo/FD).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fd_scan.h"

namespace quarrow::platform {

int ReadFdFlags(uint32_t pid, int fd, uint32_t& flags) {
  const std::string path = "/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd);
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno;
  char buffer[512];
  const ssize_t n = read(file, buffer, sizeof buffer - 1);
  const int readError = errno;
  close(file);
  if (n < 0) return readError;
  buffer[n] = '\0';
  // "pos:\t0\nflags:\t0100002\n..."; flags is octal.
  const char* line = std::strstr(buffer, "flags:");
  if (line == nullptr) return EINVAL;
  const char* p = line + 6;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '7') return EINVAL;
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '7'; ++p) value = value * 8 + static_cast<uint32_t>(*p - '0');
  flags = value;
  return 0;
}

}  // namespace quarrow::platform
