// A test process that really holds things open, so tests can ask who holds
// them. Each option takes effect in order; then the program prints
// "ready <pid>" on standard output and waits until its standard input
// reaches end of file (or it is killed).
//
//   --open PATH       open read-only and keep the descriptor
//   --open-rw PATH    open read-write
//   --open-append PATH  open write-only with O_APPEND
//   --open-write PATH   open write-only
//   --flock PATH      open read-only and take an exclusive flock
//   --posix-lock PATH open read-write and take a POSIX write lock on bytes 0-99
//   --ofd-lock PATH   open read-write and take an OFD read lock from byte 100 on
//   --fork 1          start a child that shares every descriptor (and the
//                     OFD and flock locks with them); after "ready" the
//                     program prints "child <pid>"; the child ends with it
//   --hand-over 1     start a child that keeps every descriptor and goes on
//                     in the program's place; the program itself exits at
//                     once, so "ready" names the child, and so does the
//                     line "heir <pid>" after it
//   --open-dir PATH   open a directory (O_DIRECTORY)
//   --open-path PATH  open with O_PATH (a path-only descriptor)
//   --mmap PATH       map the file, then close the descriptor (mapping only)
//   --bind-unix PATH  bind a Unix stream socket to PATH and listen
//   --unlink PATH     remove PATH (what is held stays held)
//   --chroot DIR      make DIR the root directory (needs root)
//   --cwd DIR         change the working directory
//   --sleep-ms N      pause before going on (for slow-start cases)
//   --ignore-term     ignore SIGTERM (takes no value)
//   --term-exit-ms N  on SIGTERM, exit with status 0 after N more ms
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile sig_atomic_t termSeen = 0;

void OnTerm(int) { termSeen = 1; }

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "holder: %s %s: %s\n", what, path, std::strerror(errno));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> fds;
  pid_t child = 0;
  bool handedOver = false;
  long termExitMs = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--ignore-term") {
      std::signal(SIGTERM, SIG_IGN);
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "holder: %s needs a value\n", opt.c_str());
      return 2;
    }
    const char* value = argv[++i];
    int flags = -1;
    if (opt == "--open") flags = O_RDONLY;
    else if (opt == "--open-rw") flags = O_RDWR;
    else if (opt == "--open-append") flags = O_WRONLY | O_APPEND;
    else if (opt == "--open-dir") flags = O_RDONLY | O_DIRECTORY;
    else if (opt == "--open-path") flags = O_PATH;
    else if (opt == "--open-write") flags = O_WRONLY;
    if (flags != -1) {
      const int fd = open(value, flags | O_CLOEXEC);
      if (fd < 0) return Fail("cannot open", value);
      fds.push_back(fd);
    } else if (opt == "--mmap") {
      const int fd = open(value, O_RDONLY | O_CLOEXEC);
      if (fd < 0) return Fail("cannot open", value);
      struct stat st {};
      if (fstat(fd, &st) != 0 || st.st_size == 0) return Fail("cannot map empty or unreadable", value);
      void* map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (map == MAP_FAILED) return Fail("cannot map", value);
      close(fd);  // the mapping alone keeps the file in use
    } else if (opt == "--bind-unix") {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr {};
      addr.sun_family = AF_UNIX;
      if (std::strlen(value) >= sizeof addr.sun_path) return Fail("socket path too long", value);
      std::strcpy(addr.sun_path, value);
      if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0)
        return Fail("cannot bind", value);
      fds.push_back(fd);
    } else if (opt == "--flock" || opt == "--posix-lock" || opt == "--ofd-lock") {
      const int fd = open(value, (opt == "--flock" ? O_RDONLY : O_RDWR) | O_CLOEXEC);
      if (fd < 0) return Fail("cannot open", value);
      struct flock range {};
      range.l_whence = SEEK_SET;
      int rc = 0;
      if (opt == "--flock") {
        rc = flock(fd, LOCK_EX | LOCK_NB);
      } else if (opt == "--posix-lock") {
        range.l_type = F_WRLCK;
        range.l_len = 100;
        rc = fcntl(fd, F_SETLK, &range);
      } else {
        range.l_type = F_RDLCK;
        range.l_start = 100;
        rc = fcntl(fd, F_OFD_SETLK, &range);
      }
      if (rc != 0) return Fail("cannot lock", value);
      fds.push_back(fd);
    } else if (opt == "--fork") {
      const pid_t parent = getpid();
      child = fork();
      if (child < 0) return Fail("cannot fork", value);
      if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        for (;;) pause();
      }
    } else if (opt == "--hand-over") {
      const pid_t heir = fork();
      if (heir < 0) return Fail("cannot fork", value);
      if (heir > 0) _exit(0);
      handedOver = true;
    } else if (opt == "--unlink") {
      if (unlink(value) != 0) return Fail("cannot remove", value);
    } else if (opt == "--chroot") {
      if (chroot(value) != 0) return Fail("cannot chroot to", value);
    } else if (opt == "--cwd") {
      if (chdir(value) != 0) return Fail("cannot enter", value);
    } else if (opt == "--sleep-ms") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(value)));
    } else if (opt == "--term-exit-ms") {
      termExitMs = std::stol(value);
      struct sigaction action {};
      action.sa_handler = &OnTerm;  // no SA_RESTART: the read below returns
      sigaction(SIGTERM, &action, nullptr);
    } else {
      std::fprintf(stderr, "holder: unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  std::printf("ready %d\n", static_cast<int>(getpid()));
  if (child > 0) std::printf("child %d\n", static_cast<int>(child));
  if (handedOver) std::printf("heir %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  char buf[256];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (termSeen != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(termExitMs));
      break;
    }
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  if (child > 0) kill(child, SIGKILL);
  return 0;
}
