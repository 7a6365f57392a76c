// The floor of a /proc descriptor walk: every process's fd directory is
// listed with getdents64 and each entry gets one statx through its link,
// nothing else (no records kept, no matching). Threads take processes from
// a shared counter, as the scans do. Prints the median time per thread
// count, "auto" being the count the scans pick on this machine.
//
//   bench_statx_floor [--rounds N] [--threads auto,1,2,4,8]
//   bench_statx_floor --walk     one walk on the "auto" threads, for timing
//                                from outside (bench/compare.py)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_scan.h"
#include "platform/scan_threads.h"

namespace {

std::atomic<std::size_t> gStatted{0};

void StatEveryDescriptor(uint32_t pid) {
  char name[32];
  std::snprintf(name, sizeof name, "/proc/%u/fd", pid);
  const int dir = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char buffer[16384];
  std::size_t statted = 0;
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      unsigned short reclen = 0;
      std::memcpy(&reclen, buffer + offset + 16, sizeof reclen);
      const char* entry = buffer + offset + 19;
      offset += reclen;
      if (entry[0] == '.') continue;
      struct statx sx;
      if (statx(dir, entry, AT_STATX_DONT_SYNC, STATX_INO, &sx) == 0) ++statted;
    }
  }
  close(dir);
  gStatted += statted;
}

double WalkOnce(unsigned threads) {
  std::vector<uint32_t> pids;
  const auto start = std::chrono::steady_clock::now();
  quarrow::platform::ListProcessIds(pids);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < pids.size(); i = next++) StatEveryDescriptor(pids[i]);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--walk") == 0) {
    std::vector<uint32_t> pids;
    quarrow::platform::ListProcessIds(pids);
    WalkOnce(quarrow::platform::ProcWalkThreads(pids.size()));
    std::printf("%zu descriptors\n", gStatted.load());
    return 0;
  }
  int rounds = 7;
  std::string list = "auto,1,2,3,4,6,8";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--threads") == 0) list = argv[i + 1];
  }
  std::vector<uint32_t> pids;
  quarrow::platform::ListProcessIds(pids);
  const unsigned autoThreads = quarrow::platform::ProcWalkThreads(pids.size());
  std::vector<unsigned> counts;
  for (std::size_t pos = 0; pos <= list.size();) {
    const std::size_t comma = std::min(list.find(',', pos), list.size());
    const std::string item = list.substr(pos, comma - pos);
    if (!item.empty()) counts.push_back(item == "auto" ? autoThreads : static_cast<unsigned>(std::atoi(item.c_str())));
    pos = comma + 1;
  }
  std::vector<std::vector<double>> times(counts.size());
  WalkOnce(autoThreads);  // warm the caches
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t c = 0; c < counts.size(); ++c) {
      gStatted = 0;
      times[c].push_back(WalkOnce(counts[c]));
    }
  }
  std::printf("%zu processes, %zu descriptors; the scans pick %u threads\n%8s %10s %14s\n", pids.size(),
              gStatted.load(), autoThreads, "threads", "median ms", "ns/descriptor");
  for (std::size_t c = 0; c < counts.size(); ++c) {
    std::sort(times[c].begin(), times[c].end());
    const double median = times[c][times[c].size() / 2];
    std::printf("%8u %10.2f %14.1f\n", counts[c], median, median * 1e6 / static_cast<double>(std::max<std::size_t>(gStatted, 1)));
  }
  return 0;
}
