// The entry name of a descriptor in /proc/PID/fd and /proc/PID/fdinfo.
#pragma once

#include <charconv>

namespace quarrow::platform {

// Decimal digits of fd, NUL-terminated. Called for every descriptor of
// every process in a scan, hence no printf.
inline void FdName(int fd, char (&name)[16]) {
  const auto end = std::to_chars(name, name + sizeof name - 1, fd).ptr;
  *end = '\0';
}

}  // namespace quarrow::platform
