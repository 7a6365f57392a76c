// Benchmark workload: P child processes holding F descriptors each, spread
// over a directory tree and a tmpfs mount, with some mappings, pipes and
// sockets, so that the handle view has a realistic /proc to walk.
//
//   bench_workload --root DIR [--procs P] [--fds F]
//
// Prints "file PATH", "dir PATH" (one folder of the tree), "tree PATH" (the
// whole tree, holders spread all over it), "mount PATH" and then "ready";
// on end of standard input it kills its children by PID, unmounts, removes
// DIR and puts back the system limits it raised.
//
// Large workloads (1000 x 2000) need more descriptors than the defaults
// allow: each child raises its own RLIMIT_NOFILE, and fs.nr_open and
// fs.file-max are raised for the run when they are too low.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kTreeDirs = 20;
constexpr int kFilesPerDir = 50;
constexpr int kMountFiles = 200;

void WriteFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char data[] = "quarrow bench\n";
  if (write(fd, data, sizeof data - 1) < 0) std::perror("write");
  close(fd);
}

std::string TreeFile(const std::string& root, int dir, int file) {
  return root + "/tree/d" + std::to_string(dir) + "/f" + std::to_string(file) + ".txt";
}

// One holder: opens its share of descriptors, then waits to be killed.
[[noreturn]] void Hold(const std::string& root, int index, int fds) {
  rlimit limit{static_cast<rlim_t>(fds + 64), static_cast<rlim_t>(fds + 64)};
  setrlimit(RLIMIT_NOFILE, &limit);
  unsigned seed = static_cast<unsigned>(index) * 2654435761u;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  // Every tenth holder has the hot file open; every fifth one something in d0.
  if (index % 10 == 0) open((root + "/tree/hot.txt").c_str(), O_RDONLY);
  if (index % 5 == 0) open(TreeFile(root, 0, index % kFilesPerDir).c_str(), O_RDONLY);
  for (int i = 0; i < fds;) {
    const unsigned kind = next() % 20;
    if (kind < 2) {  // a pipe: two descriptors
      int ends[2];
      if (pipe(ends) == 0) i += 2;
      else ++i;
    } else if (kind < 4) {  // a socket pair
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0) i += 2;
      else ++i;
    } else if (kind < 8) {  // a file on the mount
      open((root + "/mnt/m" + std::to_string(next() % kMountFiles) + ".txt").c_str(), O_RDONLY);
      ++i;
    } else {  // a file in the tree, away from d0
      const int dir = 1 + static_cast<int>(next() % (kTreeDirs - 1));
      open(TreeFile(root, dir, static_cast<int>(next() % kFilesPerDir)).c_str(), (kind & 1) ? O_RDWR : O_RDONLY);
      ++i;
    }
  }
  // A few mappings of tree files with the descriptor closed.
  for (int m = 0; m < 4; ++m) {
    const int fd = open(TreeFile(root, 1 + m, index % kFilesPerDir).c_str(), O_RDONLY);
    if (fd >= 0) {
      mmap(nullptr, 14, PROT_READ, MAP_PRIVATE, fd, 0);
      close(fd);
    }
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (;;) pause();
}

// Raises a /proc/sys limit to at least wanted; returns the value to put
// back, or 0 when it was high enough.
long RaiseSysLimit(const char* path, long wanted) {
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return 0;
  long current = 0;
  const bool read = std::fscanf(f, "%ld", &current) == 1;
  std::fclose(f);
  if (!read || current >= wanted) return 0;
  if ((f = std::fopen(path, "w")) == nullptr) return 0;
  std::fprintf(f, "%ld\n", wanted);
  std::fclose(f);
  return current;
}

void IgnoreSignal(int) {}

// A TERM, INT or HUP ends the wait for end of input like the end itself:
// the children, the mount and the raised limits are cleaned up either way.
void EndOnSignals() {
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;  // no SA_RESTART: the read returns EINTR
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

void RestoreSysLimit(const char* path, long value) {
  if (value == 0) return;
  if (FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%ld\n", value);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int procs = 200, fds = 200;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--root") root = argv[i + 1];
    else if (opt == "--procs") procs = std::atoi(argv[i + 1]);
    else if (opt == "--fds") fds = std::atoi(argv[i + 1]);
  }
  if (root.empty() || procs <= 0 || fds <= 0) {
    std::fprintf(stderr, "usage: bench_workload --root DIR [--procs P] [--fds F]\n");
    return 2;
  }
  const long nrOpen = RaiseSysLimit("/proc/sys/fs/nr_open", fds + 64);
  // Every holder's descriptors plus room for the rest of the system.
  const long fileMax = RaiseSysLimit("/proc/sys/fs/file-max", static_cast<long>(procs) * (fds + 64) + 1000000);
  std::filesystem::create_directories(root + "/mnt");
  if (mount("quarrow-bench", (root + "/mnt").c_str(), "tmpfs", 0, "size=64m") != 0) {
    std::perror("mount tmpfs (needs root)");
    return 2;
  }
  for (int d = 0; d < kTreeDirs; ++d) {
    std::filesystem::create_directories(root + "/tree/d" + std::to_string(d));
    for (int f = 0; f < kFilesPerDir; ++f) WriteFile(TreeFile(root, d, f));
  }
  WriteFile(root + "/tree/hot.txt");
  for (int f = 0; f < kMountFiles; ++f) WriteFile(root + "/mnt/m" + std::to_string(f) + ".txt");

  int ready[2];
  if (pipe(ready) != 0) return 2;
  std::vector<pid_t> children;
  for (int p = 0; p < procs; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(ready[0]);
      dup2(ready[1], STDOUT_FILENO);
      close(ready[1]);
      close(STDIN_FILENO);
      Hold(root, p, fds);
    }
    if (pid > 0) children.push_back(pid);
  }
  close(ready[1]);
  // Each child says "held\n" once it holds everything.
  std::size_t lines = 0;
  char c;
  while (lines < children.size() && read(ready[0], &c, 1) == 1)
    if (c == '\n') ++lines;
  close(ready[0]);

  std::printf("file %s/tree/hot.txt\ndir %s/tree/d0\ntree %s/tree\nmount %s/mnt\nready\n", root.c_str(),
              root.c_str(), root.c_str(), root.c_str());
  std::fflush(stdout);
  EndOnSignals();
  char buffer[64];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  for (const pid_t pid : children) kill(pid, SIGKILL);
  for (const pid_t pid : children) waitpid(pid, nullptr, 0);
  umount2((root + "/mnt").c_str(), MNT_DETACH);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  RestoreSysLimit("/proc/sys/fs/file-max", fileMax);
  RestoreSysLimit("/proc/sys/fs/nr_open", nrOpen);
  return 0;
}
