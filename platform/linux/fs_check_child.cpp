// The path check that runs in a child process (see platform/fs.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/errno_map.h"
#include "platform/fs.h"

namespace quarrow::platform {

namespace {

// What the child writes: its errno (0 on success), the directory flag and
// then the canonical path up to the end of the pipe.
struct ChildHeader {
  int error = 0;
  int isDirectory = 0;
};

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes fd in decimal with a terminating NUL (no library formatting in
// the child); out has room for 11 characters.
void FormatDescriptor(int fd, char* out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + fd % 10);
    fd /= 10;
  } while (fd > 0 && n < 11);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
}

// Runs in the forked child of a possibly multi-threaded process: system
// calls only, into memory prepared before the fork.
[[noreturn]] void ChildCheck(const char* path, int out, char* linkBuffer, std::size_t linkCapacity) {
  // Keep only the pipe: a child stuck on the mount must not hold this
  // process's standard output or sockets open.
  if (out != 0 && dup2(out, 0) != 0) _exit(1);
  close_range(1, ~0U, 0);
  out = 0;
  ChildHeader header;
  ssize_t linkLength = 0;
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) {
    header.error = errno;
  } else {
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &sx) != 0) {
      header.error = errno;
    } else {
      header.isDirectory = S_ISDIR(sx.stx_mode) ? 1 : 0;
      char link[32] = "/proc/self/fd/";
      FormatDescriptor(fd, link + 14);
      linkLength = readlink(link, linkBuffer, linkCapacity);
      if (linkLength < 0) header.error = errno;
      else if (static_cast<std::size_t>(linkLength) >= linkCapacity) header.error = ENAMETOOLONG;
    }
  }
  if (!WriteAll(out, &header, sizeof header)) _exit(1);
  if (header.error == 0 && !WriteAll(out, linkBuffer, static_cast<std::size_t>(linkLength))) _exit(1);
  _exit(0);
}

PathCheck CheckHere(const std::string& path) {
  PathCheck check;
  const PathAttributes attrs = ReadPathAttributes(path);
  check.error = attrs.error;
  check.isDirectory = attrs.isDirectory;
  if (check.error == 0) CanonicalPath(path, check.canonical, check.error);
  return check;
}

}  // namespace

PathCheck CheckPathInChild(const std::string& path) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return CheckHere(path);
  std::vector<char> linkBuffer(65536);
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return CheckHere(path);
  }
  if (child == 0) {
    close(ends[0]);
    ChildCheck(path.c_str(), ends[1], linkBuffer.data(), linkBuffer.size());
  }
  close(ends[1]);

  std::string reply;
  char buf[8192];
  for (;;) {
    const ssize_t n = read(ends[0], buf, sizeof buf);
    if (n > 0) {
      reply.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  PathCheck check;
  ChildHeader header;
  if (reply.size() < sizeof header) {
    check.error = MapErrno(EIO);  // the child died without an answer
    return check;
  }
  std::memcpy(&header, reply.data(), sizeof header);
  check.error = header.error == 0 ? 0 : MapErrno(header.error);
  check.isDirectory = header.isDirectory != 0;
  if (check.error == 0) check.canonical = reply.substr(sizeof header);
  if (check.error == 0 && (check.canonical.empty() || check.canonical.front() != '/')) {
    check.canonical.clear();
    check.error = MapErrno(ENOENT);  // not reachable from this process's root
  }
  return check;
}

}  // namespace quarrow::platform
