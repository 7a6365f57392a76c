// Processes in states that SIGKILL may or may not get past, for the tests
// of ending a process: frozen by a cgroup freezer (v1 or v2), or blocked in
// a read on a FUSE mount whose server has stopped answering. Each fixture
// needs root and a kernel facility; when one is missing, ready() is false
// and error() says why.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quarrow::killtest {

// A facility that is missing skips a test on a developer's machine and
// fails it in CI (CI=true), where every one of them is expected.
#define QUARROW_REQUIRE_READY(fixture)                    \
  do {                                                    \
    if (!(fixture).ready()) QUARROW_CANNOT_RUN((fixture).error()); \
  } while (0)

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

// The state letter of /proc/PID/stat (R, S, D, T, Z, ...), or 0 when the
// process is gone.
inline char ProcessState(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '\0' : stat[paren + 2];
}

// Polls until check() holds; false when five seconds pass first.
template <typename Check>
bool WaitUntil(Check check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The first mount point of file system type fsType, or "".
inline std::string MountPointOf(const std::string& fsType) {
  std::istringstream lines(ReadText("/proc/self/mountinfo"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string field, mountPoint;
    for (int i = 0; i < 5 && fields >> field; ++i) {
      if (i == 4) mountPoint = field;
    }
    while (fields >> field && field != "-") {
    }
    if (fields >> field && field == fsType) return mountPoint;
  }
  return "";
}

enum class Freezer { kCgroupV1, kCgroupV2 };

// Puts one process into a fresh cgroup and freezes it. The v1 freezer
// hierarchy is mounted for the purpose (a second mount of an existing one
// is the same hierarchy); the v2 group is made in the cgroup2 mount. The
// destructor thaws, moves any member left back to the root and removes the
// group (and the mount it made).
class FrozenCgroup {
 public:
  FrozenCgroup(Freezer kind, pid_t pid) : kind_(kind) {
    if (geteuid() != 0) {
      error_ = "freezing a cgroup needs root";
      return;
    }
    if (kind == Freezer::kCgroupV1) {
      char dir[] = "/tmp/quarrow-freezer-XXXXXX";
      if (mkdtemp(dir) == nullptr) {
        error_ = "cannot make a mount point for the v1 freezer";
        return;
      }
      if (mount("cgroup", dir, "cgroup", 0, "freezer") != 0) {
        error_ = std::string("cannot mount the cgroup v1 freezer: ") + std::strerror(errno);
        rmdir(dir);
        return;
      }
      ownMount_ = root_ = dir;
    } else {
      root_ = MountPointOf("cgroup2");
      if (root_.empty()) {
        error_ = "no cgroup2 file system is mounted";
        return;
      }
    }
    group_ = root_ + "/quarrow-kill-test-" + std::to_string(getpid());
    if (mkdir(group_.c_str(), 0755) != 0) {
      error_ = "cannot make " + group_ + ": " + std::strerror(errno);
      group_.clear();
      return;
    }
    if (!WriteText(group_ + "/cgroup.procs", std::to_string(pid))) {
      error_ = "cannot move PID " + std::to_string(pid) + " into " + group_;
      return;
    }
    if (!WriteText(FreezeFile(), kind == Freezer::kCgroupV1 ? "FROZEN" : "1") ||
        !WaitUntil([this] { return IsFrozen(); })) {
      error_ = "cannot freeze " + group_;
      return;
    }
    ready_ = true;
  }

  ~FrozenCgroup() {
    if (!group_.empty()) {
      Thaw();
      std::istringstream members(ReadText(group_ + "/cgroup.procs"));
      for (std::string pid; members >> pid;) WriteText(root_ + "/cgroup.procs", pid);
      WaitUntil([this] { return rmdir(group_.c_str()) == 0 || errno == ENOENT; });
    }
    if (!ownMount_.empty()) {
      if (umount2(ownMount_.c_str(), 0) != 0) umount2(ownMount_.c_str(), MNT_DETACH);
      rmdir(ownMount_.c_str());
    }
  }

  FrozenCgroup(const FrozenCgroup&) = delete;
  FrozenCgroup& operator=(const FrozenCgroup&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  void Thaw() { WriteText(FreezeFile(), kind_ == Freezer::kCgroupV1 ? "THAWED" : "0"); }

 private:
  std::string FreezeFile() const {
    return group_ + (kind_ == Freezer::kCgroupV1 ? "/freezer.state" : "/cgroup.freeze");
  }

  bool IsFrozen() const {
    if (kind_ == Freezer::kCgroupV1) return ReadText(FreezeFile()) == "FROZEN\n";
    return ReadText(group_ + "/cgroup.events").find("frozen 1") != std::string::npos;
  }

  Freezer kind_;
  std::string ownMount_;
  std::string root_;
  std::string group_;
  std::string error_;
  bool ready_ = false;
};

// A child process of the test blocked in read() on a file of a FUSE mount
// whose server took the request and never answers: the kernel then waits
// for the answer without letting even SIGKILL in. Release() ends the
// server, which fails the pending request and lets the child go.
class HungFuseReader {
 public:
  HungFuseReader() {
    if (geteuid() != 0) {
      error_ = "mounting FUSE needs root here";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      error_ = "/dev/fuse is not available";
      return;
    }
    const std::string helper = testsupport::HelperPath("quarrow_test_fuse");
    if (access(helper.c_str(), X_OK) != 0) {
      error_ = "quarrow_test_fuse was not built";
      return;
    }
    mountPoint_ = dir_.MakeDir("fuse");
    server_.emplace(std::vector<std::string>{helper, mountPoint_});
    const auto ready = server_->ReadLine();
    if (!ready || ready->rfind("ready ", 0) != 0) {
      error_ = "the FUSE server did not start";
      return;
    }
    mounted_ = true;
    // The file is opened while the server still answers; only the read
    // comes after it has stopped.
    const std::string file = mountPoint_ + "/held";
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error_ = "cannot open " + file;
      return;
    }
    server_->Send("hang\n");
    if (server_->ReadLine() != "hung") {
      close(fd);
      error_ = "the FUSE server did not confirm the hang";
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      // Keep only the file: an inherited end of the server's input pipe
      // would keep the server from seeing the end of its input.
      if (dup2(fd, 3) != 3 || close_range(4, ~0U, 0) != 0) _exit(2);
      char byte;
      _exit(read(3, &byte, 1) == 1 ? 0 : 1);
    }
    close(fd);
    if (child_ < 0) {
      error_ = "fork failed";
      return;
    }
    const std::string wchan = "/proc/" + std::to_string(child_) + "/wchan";
    if (!WaitUntil([&] { return ReadText(wchan).find("request_wait_answer") != std::string::npos; })) {
      error_ = "the reader did not block on the FUSE server (wchan " + ReadText(wchan) + ")";
      return;
    }
    ready_ = true;
  }

  ~HungFuseReader() {
    Release();
    Wait();
  }

  HungFuseReader(const HungFuseReader&) = delete;
  HungFuseReader& operator=(const HungFuseReader&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  pid_t pid() const { return child_; }

  // Ends the server (end of its input detaches the mount) and so every
  // request still waiting on it.
  void Release() {
    if (!server_) return;
    server_->CloseInput();
    if (!server_->WaitFor(5000)) kill(server_->pid(), SIGKILL);
    server_.reset();
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

  // The child's wait status once it has ended (call Release first).
  int Wait() {
    if (child_ > 0 && !reaped_) {
      while (waitpid(child_, &status_, 0) < 0 && errno == EINTR) {
      }
      reaped_ = true;
    }
    return status_;
  }

 private:
  testsupport::TempDir dir_;
  std::string mountPoint_;
  std::optional<testsupport::ChildProcess> server_;
  bool mounted_ = false;
  pid_t child_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string error_;
  bool ready_ = false;
};

}  // namespace quarrow::killtest
