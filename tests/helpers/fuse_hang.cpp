// A tiny FUSE file system for tests that need a mount that stops
// answering. It serves "/held" (a 16-byte file) and "/dir" (a directory)
// with no attribute or entry caching, so the kernel asks it each time.
// Looking up "/broken" fails with EIO, as a failing device or server does.
//
//   quarrow_test_fuse MOUNTPOINT
//
// Prints "ready <pid>" once mounted. A line "hang" on standard input makes
// every later request block for good, as a dead network server would, and
// is acknowledged with the line "hung" (so a test can wait for it); end of
// standard input unmounts (lazily) and exits.
#define FUSE_USE_VERSION 35
#include <fuse3/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> hang{false};
constexpr char kContent[] = "quarrow fuse 16\n";

void BlockWhenHung() {
  while (hang.load()) std::this_thread::sleep_for(std::chrono::hours(1));
}

void* Init(fuse_conn_info*, fuse_config* cfg) {
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  BlockWhenHung();
  std::memset(st, 0, sizeof *st);
  const std::string p = path;
  if (p == "/" || p == "/dir") {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else if (p == "/held") {
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = sizeof kContent - 1;
  } else if (p == "/broken") {
    return -EIO;
  } else {
    return -ENOENT;
  }
  return 0;
}

int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  BlockWhenHung();
  if (std::string(path) != "/") return -ENOENT;
  fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buf, "held", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  fill(buf, "dir", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  return 0;
}

int Open(const char* path, fuse_file_info*) {
  BlockWhenHung();
  return std::string(path) == "/held" ? 0 : -ENOENT;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info*) {
  BlockWhenHung();
  const auto length = static_cast<off_t>(sizeof kContent - 1);
  if (offset >= length) return 0;
  const size_t n = std::min(size, static_cast<size_t>(length - offset));
  std::memcpy(buf, kContent + offset, n);
  return static_cast<int>(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quarrow_test_fuse MOUNTPOINT\n");
    return 2;
  }
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.read = Read;
  char* fuseArgv[] = {argv[0], nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, fuseArgv);
  fuse* fs = fuse_new(&args, &ops, sizeof ops, nullptr);
  if (fs == nullptr) return 2;
  if (fuse_mount(fs, argv[1]) != 0) {
    std::fprintf(stderr, "quarrow_test_fuse: cannot mount %s\n", argv[1]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string mountPoint = argv[1];
  std::thread control([mountPoint] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "hang") {
        hang = true;
        // A reader that stopped listening is fine: SIGPIPE is ignored.
        static const char kAck[] = "hung\n";
        if (write(STDOUT_FILENO, kAck, sizeof kAck - 1) < 0) {
        }
      }
    }
    // The loop may be stuck in a blocked request: detach the mount and
    // leave without touching the loop's state; closing the device at exit
    // fails every pending request.
    umount2(mountPoint.c_str(), MNT_DETACH);
    _exit(0);
  });
  control.detach();
  std::printf("ready %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  fuse_loop(fs);  // single-threaded: one blocked request blocks them all
  fuse_unmount(fs);
  fuse_destroy(fs);
  return 0;
}
