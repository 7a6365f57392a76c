// How long the handle view takes to give up on a FUSE mount whose server
// stopped answering: with a 500 ms time-out it must end within 1500 ms,
// and a cancel 200 ms in must end it within 1000 ms. Needs root and
// /dev/fuse; the FUSE helper and the holder come from the test build.
//
//   bench_hung_mount_scan FUSE_HELPER HOLDER
//
// with the helpers of build/release/tests/helpers (quarrow_test_fuse,
// quarrow_test_holder).
//
// Exits 1 when a bound is missed, 2 when the setup fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/handle_scan.h"

namespace {

using Clock = std::chrono::steady_clock;

// A helper with pipes on its input and output; closing the input ends it.
struct Helper {
  pid_t pid = -1;
  int in = -1;
  int out = -1;

  bool Start(std::vector<std::string> argv) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return false;
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(toChild[0], STDIN_FILENO);
      dup2(fromChild[1], STDOUT_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
    return pid > 0;
  }

  std::string ReadLine() {
    std::string line;
    char c = 0;
    pollfd p{out, POLLIN, 0};
    while (poll(&p, 1, 10000) == 1 && read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  void Stop() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    in = out = -1;
    if (pid <= 0) return;
    for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) != pid; ++i) usleep(10000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

double ScanMs(const std::string& file, uint32_t timeoutMs, std::atomic<int32_t>* cancel, bool& timedOut) {
  quarrow::OwnerList owners;
  quarrow::QueryStats stats;
  const auto start = Clock::now();
  quarrow::ScanSystemHandles({{file, quarrow::kTargetFile}}, timeoutMs, cancel, owners, stats);
  timedOut = stats.timedOut;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FUSE_HELPER HOLDER\n", argv[0]);
    return 2;
  }
  char pattern[] = "/tmp/quarrow-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const std::string mountPoint = std::string(pattern) + "/fuse";
  mkdir(mountPoint.c_str(), 0755);
  const std::string file = mountPoint + "/held";

  Helper server, holder;
  int status = 2;
  if (server.Start({argv[1], mountPoint}) && server.ReadLine().rfind("ready ", 0) == 0 &&
      holder.Start({argv[2], "--open", file}) && holder.ReadLine().rfind("ready ", 0) == 0 &&
      write(server.in, "hang\n", 5) == 5 && server.ReadLine() == "hung") {
    bool timedOut = false;
    const double timeoutMs = ScanMs(file, 500, nullptr, timedOut);
    std::printf("time-out 500 ms: ended after %.0f ms (bound 1500)%s\n", timeoutMs, timedOut ? "" : ", not timed out");

    std::atomic<int32_t> cancel{0};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      cancel.store(1);
    });
    const double cancelMs = ScanMs(file, 20000, &cancel, timedOut);
    canceller.join();
    std::printf("cancel at 200 ms: ended after %.0f ms (bound 1000)\n", cancelMs);
    status = timeoutMs < 1500 && cancelMs < 1000 ? 0 : 1;
  } else {
    std::fprintf(stderr, "the hung mount could not be set up (root and /dev/fuse needed)\n");
  }
  // The server goes first: its end fails the pending requests.
  server.Stop();
  holder.Stop();
  umount2(mountPoint.c_str(), MNT_DETACH);
  rmdir(mountPoint.c_str());
  rmdir(pattern);
  return status;
}
