#include "platform/scan_threads.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quarrow::platform {

namespace {

// The CPUs this process may run on (its affinity mask, which a container
// or taskset narrows), else the online ones.
unsigned UsableCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

// Almost all of a walk is the kernel making and resolving /proc/PID/fd
// entries; every thread does that for processes of its own, but the
// entries of one /proc share locks, so threads help less the more there
// are. Measured on 8 cores (bench/thread_scaling.py; medians, ms):
//
//   200 x 200, idle machine, usage index:  1: 116  2: 60  4: 35  6: 26  8: 21
//     (12 or 16 threads no better than 8)
//   200 x 200, load 18, statx floor:       1: 197  2: 90  4: 73  6: 78  8: 70  12: 80  16: 111
//   1000 x 2000, load 27, statx floor:     1: 15096  2: 12609  4: 10416  6: 9951  8: 9653
//
//   200 x 200, load 18, statx floor:       1: 224  2: 140  3: 133  4: 118  6: 114  8: 153  12: 140
//   200 x 200, load 18, usage index:       1: 369  2: 236  3: 192  4: 212  6: 216  8: 238  12: 227
//
// So: on an idle machine one thread per usable CPU up to eight (more were
// never measured to gain); on a busy one, a thread that waits for a CPU
// only adds contention (a preempted thread holds the /proc locks the
// others spin on), and four threads were as good as any count there. The
// walk therefore takes the CPUs no other task is running on, but never
// fewer than four. A thread also needs enough processes to be worth
// starting: below 16 processes per thread its start costs more than the
// share of the walk it takes.
constexpr unsigned kMaxThreads = 8;
constexpr unsigned kBusyThreads = 4;
constexpr std::size_t kProcessesPerThread = 16;

// Tasks running or ready to run right now besides this one (the fourth
// field of /proc/loadavg, "running/total"); 0 when it cannot be read.
unsigned OtherRunnableTasks() {
  const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* p = text;
  for (int field = 0; field < 3 && p != nullptr; ++field) {
    p = std::strchr(p, ' ');
    if (p != nullptr) ++p;
  }
  if (p == nullptr) return 0;
  unsigned running = 0;
  for (; *p >= '0' && *p <= '9'; ++p) running = running * 10 + static_cast<unsigned>(*p - '0');
  return running > 1 ? running - 1 : 0;
}

}  // namespace

unsigned ProcWalkThreads(std::size_t processes) {
  const unsigned cpus = std::min(UsableCpus(), kMaxThreads);
  const unsigned others = OtherRunnableTasks();
  const unsigned idle = others < cpus ? cpus - others : 0;
  const unsigned threads = std::max(idle, std::min(cpus, kBusyThreads));
  const std::size_t useful = processes / kProcessesPerThread + 1;
  return static_cast<unsigned>(std::clamp<std::size_t>(std::min<std::size_t>(threads, useful), 1, kMaxThreads));
}

}  // namespace quarrow::platform
