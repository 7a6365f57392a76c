// The path check that runs in a child process (see platform/fs.h).
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/errno_map.h"
#include "platform/fs.h"
#include "platform/linux/fs_check_answer.h"

namespace quarrow::platform {

namespace {

// What the child writes: the answer, then the link text of the object up
// to the end of the pipe.
using ChildHeader = detail::CheckAnswer;

// The child's code. The child shares this process's memory while the
// thread that started it waits, so it must leave no trace in what that
// thread or the sanitizers keep: no instrumentation, no library call that a
// sanitizer intercepts (raw system calls only), nothing allocated.
#define QUARROW_CHILD_CODE __attribute__((no_sanitize("address", "undefined", "thread"), noinline))

QUARROW_CHILD_CODE long RawCall(long number, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
  return syscall(number, a, b, c, d, e);
}

// Not base/file_io.h's WriteAll: that one is instrumented and calls the libc
// write a sanitizer intercepts, neither of which this child may run.
QUARROW_CHILD_CODE bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const long n = RawCall(SYS_write, fd, reinterpret_cast<long>(p), static_cast<long>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes fd in decimal with a terminating NUL (no library formatting in
// the child); out has room for 11 characters.
QUARROW_CHILD_CODE void FormatDescriptor(int fd, char* out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + fd % 10);
    fd /= 10;
  } while (fd > 0 && n < 11);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
}

[[noreturn]] QUARROW_CHILD_CODE void ChildExit(int code) {
  for (;;) RawCall(SYS_exit_group, code);
}

}  // namespace

namespace detail {

QUARROW_CHILD_CODE std::size_t ExamineOpenedPath(int fd, CheckAnswer& answer, char* link, std::size_t capacity) {
  struct statx sx;
  if (RawCall(SYS_statx, fd, reinterpret_cast<long>(""), AT_EMPTY_PATH | AT_STATX_DONT_SYNC,
              STATX_TYPE | STATX_INO | STATX_NLINK | STATX_MNT_ID, reinterpret_cast<long>(&sx)) != 0) {
    answer.error = errno;
    return 0;
  }
  answer.mode = sx.stx_mode;
  answer.nlink = sx.stx_nlink;
  answer.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  answer.ino = sx.stx_ino;
  answer.rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  answer.hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0 ? 1 : 0;
  answer.mountId = answer.hasMountId != 0 ? sx.stx_mnt_id : 0;
  char self[32] = "/proc/self/fd/";
  FormatDescriptor(fd, self + 14);
  const long length = RawCall(SYS_readlinkat, AT_FDCWD, reinterpret_cast<long>(self), reinterpret_cast<long>(link),
                              static_cast<long>(capacity));
  if (length < 0) {
    answer.error = errno;
    return 0;
  }
  if (static_cast<std::size_t>(length) >= capacity) {
    answer.error = ENAMETOOLONG;
    return 0;
  }
  return static_cast<std::size_t>(length);
}

}  // namespace detail

namespace {

// Runs in the child: system calls only, into memory prepared before it
// started.
[[noreturn]] QUARROW_CHILD_CODE void ChildCheck(const char* path, int out, char* linkBuffer,
                                                std::size_t linkCapacity) {
  // Keep only the pipe: a child stuck on the mount must not hold this
  // process's standard output or sockets open.
  if (out != 0 && RawCall(SYS_dup2, out, 0) != 0) ChildExit(1);
  RawCall(SYS_close_range, 1, static_cast<long>(~0U), 0);
  out = 0;
  ChildHeader header;
  std::size_t linkLength = 0;
  const long fd = RawCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    header.error = errno;
  } else {
    linkLength = detail::ExamineOpenedPath(static_cast<int>(fd), header, linkBuffer, linkCapacity);
  }
  if (!WriteAll(out, &header, sizeof header)) ChildExit(1);
  if (header.error == 0 && !WriteAll(out, linkBuffer, linkLength)) ChildExit(1);
  ChildExit(0);
}

PathCheck CheckHere(const std::string& path) {
  PathCheck check;
  const PathAttributes attrs = ReadPathAttributes(path);
  check.error = attrs.error;
  check.isDirectory = attrs.isDirectory;
  if (check.error == 0) CanonicalPath(path, check.canonical, check.error);
  if (check.error == 0) {
    const int err = StatPath(path, check.identity);
    if (err != 0) check.error = MapErrno(err);
  }
  return check;
}

// The kernel's name of an object that never had a path: "pipe:[4711]",
// "socket:[4711]", "anon_inode:[eventfd]" and the like.
bool IsAnonymousObjectName(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || c == '_')) return false;
  }
  return true;
}

constexpr std::string_view kDeletedSuffix = " (deleted)";

}  // namespace

namespace detail {

PathCheck PathCheckFromAnswer(const CheckAnswer& answer, std::string_view link) {
  PathCheck check;
  check.error = answer.error == 0 ? 0 : MapErrno(answer.error);
  if (check.error != 0) return check;
  check.isDirectory = S_ISDIR(answer.mode);
  check.identity.dev = answer.dev;
  check.identity.ino = answer.ino;
  check.identity.mode = answer.mode;
  check.identity.nlink = answer.nlink;
  check.identity.rdev = answer.rdev;
  check.identity.hasMountId = answer.hasMountId != 0;
  check.identity.mountId = answer.mountId;
  check.canonical = link;
  if (check.canonical.empty() ||
      (check.canonical.front() != '/' && !IsAnonymousObjectName(check.canonical))) {
    check.canonical.clear();
    check.error = MapErrno(ENOENT);  // not reachable from this process's root
    return check;
  }
  // A file opened and then removed: the kernel appends the mark to its
  // last name. A live file whose name ends that way has links left.
  check.deleted =
      answer.nlink == 0 && check.canonical.front() == '/' && check.canonical.ends_with(kDeletedSuffix);
  return check;
}

}  // namespace detail

std::string PathForChildCheck(const std::string& path, uint32_t pid) {
  const std::string self = "/proc/" + std::to_string(pid);
  const auto startsWithDir = [&](std::string_view prefix) {
    return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
  };
  if (startsWithDir("/proc/self")) return self + path.substr(10);
  if (startsWithDir("/proc/thread-self")) return self + path.substr(17);
  if (startsWithDir("/dev/fd")) return self + "/fd" + path.substr(7);
  static constexpr std::string_view kStandard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
  for (std::size_t i = 0; i < 3; ++i) {
    if (startsWithDir(kStandard[i])) return self + "/fd/" + std::to_string(i) + path.substr(kStandard[i].size());
  }
  return path;
}

ChildPathCheck::ChildPathCheck(const std::string& path)
    : path_(PathForChildCheck(path, static_cast<uint32_t>(getpid()))) {}

ChildPathCheck::~ChildPathCheck() {
  const int pidfd = pidfd_.load();
  if (pidfd >= 0) close(pidfd);
}

void ChildPathCheck::Abandon() {
  abandoned_ = true;
  const int pidfd = pidfd_.load();
  if (pidfd >= 0) syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

namespace {

// Sanitizer builds keep per-thread bookkeeping that a child sharing the
// memory would disturb, and their exit-time checks cannot stop such a child:
// there it gets a copy of the memory (fork), slower but the same answer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kChildSharesMemory = false;
#else
constexpr bool kChildSharesMemory = true;
#endif

struct ChildArguments {
  const char* path;
  int out;
  char* linkBuffer;
  std::size_t linkCapacity;
};

QUARROW_CHILD_CODE int ChildEntry(void* arguments) {
  const auto* a = static_cast<const ChildArguments*>(arguments);
  ChildCheck(a->path, a->out, a->linkBuffer, a->linkCapacity);
}

}  // namespace

PathCheck ChildPathCheck::Wait() {
  if (abandoned_) {
    PathCheck gaveUp;
    gaveUp.error = MapErrno(ECANCELED);
    return gaveUp;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return CheckHere(path_);
  // Left unfilled: zeroing them would touch every page (a fault each) where
  // the child writes only a few.
  constexpr std::size_t kStackSize = 64 * 1024;
  const auto linkBuffer = std::make_unique_for_overwrite<char[]>(detail::kCheckLinkCapacity);
  const auto stack = std::make_unique_for_overwrite<char[]>(kStackSize);
  ChildArguments arguments{path_.c_str(), ends[1], linkBuffer.get(), detail::kCheckLinkCapacity};
  // The child shares this process's memory and runs on its own stack until
  // it exits, while this thread waits (as posix_spawn does): no copy of
  // the memory map, so starting it costs little however many threads and
  // mappings this process has. Signals stay blocked in the child; the
  // kernel hands out a pidfd for it before it runs, for Abandon.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  int child = -1;
  if constexpr (kChildSharesMemory) {
    child = clone(ChildEntry, stack.get() + kStackSize, CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &arguments,
                  reinterpret_cast<int*>(&pidfd_));
  } else {
    child = fork();
    if (child == 0) ChildEntry(&arguments);
    if (child > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return CheckHere(path_);
  }
  const int answer = ends[0];

  std::string reply;
  char buf[8192];
  for (;;) {
    const ssize_t n = read(answer, buf, sizeof buf);
    if (n > 0) {
      reply.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(answer);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  ChildHeader header;
  if (reply.size() < sizeof header) {
    PathCheck check;
    check.error = MapErrno(EIO);  // the child died without an answer
    return check;
  }
  std::memcpy(&header, reply.data(), sizeof header);
  return detail::PathCheckFromAnswer(header, std::string_view(reply).substr(sizeof header));
}

PathCheck CheckPathInChild(const std::string& path) { return ChildPathCheck(path).Wait(); }

}  // namespace quarrow::platform
