// Benchmark of the per-file view on the target workload: 200 processes
// with 200 open descriptors each, and a directory target of 600 files.
// Shows that the directory costs one /proc walk (not 512) and how the
// walk's time depends on its thread count.
//
//   bench_dir_probe_bench [processes] [descriptors-per-process]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/query_run.h"
#include "platform/usage_index.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy. The vector must not be empty; the callers pass 9 or 5 samples, so the middle
// one is exact.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void WriteFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

// A child that opens the given files and waits until the pipe closes.
pid_t SpawnHolder(const std::vector<std::string>& files, const int release[2], int readyFd) {
  // The parent returns here. The rest runs in the child, which leaves through _exit and so never
  // falls back into main's setup code.
  const pid_t pid = fork();
  if (pid != 0) return pid;
  close(release[1]);  // only the parent may keep the write end, or the release never comes
  const int releaseFd = release[0];
  for (const auto& f : files) {
    // The descriptor is dropped on purpose: it stays open until the process ends, and that is what
    // makes the child a holder.
    if (open(f.c_str(), O_RDONLY) < 0) _exit(2);
  }
  // Sent only after every open succeeded, so one byte stands for one complete holder.
  if (write(readyFd, "r", 1) != 1) _exit(3);
  char c;
  // Nothing is ever written to this pipe; read blocks until the last write end closes and then
  // returns 0.
  while (read(releaseFd, &c, 1) > 0) {
  }
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering shows each finished row at once, even when the output goes to a pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int processes = argc > 1 ? std::atoi(argv[1]) : 200;
  const int perProcess = argc > 2 ? std::atoi(argv[2]) : 200;

  char templ[] = "/tmp/quarrow-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) return 1;
  const std::string root = templ;
  const std::string target = root + "/target";
  const std::string pool = root + "/pool";
  mkdir(target.c_str(), 0755);
  mkdir(pool.c_str(), 0755);
  std::vector<std::string> targetFiles, poolFiles;
  for (int i = 0; i < 600; ++i) {
    targetFiles.push_back(target + "/t" + std::to_string(i));
    WriteFile(targetFiles.back());
  }
  for (int i = 0; i < perProcess; ++i) {
    poolFiles.push_back(pool + "/p" + std::to_string(i));
    WriteFile(poolFiles.back());
  }

  // All children share both pipes: they report on ready and wait on release.
  int release[2], ready[2];
  if (pipe(release) != 0 || pipe(ready) != 0) return 1;
  std::vector<pid_t> children;
  for (int i = 0; i < processes; ++i) children.push_back(SpawnHolder(poolFiles, release, ready[1]));
  // One more process holds every file of the target directory.
  children.push_back(SpawnHolder(targetFiles, release, ready[1]));
  // The parent keeps only the end it will close to free the children and the end on which it hears
  // them.
  close(release[0]);
  close(ready[1]);
  // Waits for one byte per child, since a walk started earlier would measure a workload still
  // being built.
  for (std::size_t i = 0; i < children.size(); ++i) {
    char c;
    if (read(ready[0], &c, 1) != 1) return 1;
  }

  std::printf("workload: %d processes x %d descriptors, plus one holding a 600-file directory\n\n", processes,
              perProcess);
  std::printf("%-8s %14s\n", "threads", "walk ms (median of 9)");
  for (const int threads : {1, 2, 4, 8}) {
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
      // A new index for each run keeps the samples independent; it is built before the clock
      // starts, so the time covers the Users call alone.
      quarrow::platform::UsageIndex index(threads);
      std::vector<uint32_t> pids;
      const auto start = Clock::now();
      index.Users(poolFiles.front(), pids);
      times.push_back(MsSince(start));
      // Each pool holder opened this file and the holder of the target directory did not, so the
      // count must equal processes.
      if (pids.size() != static_cast<std::size_t>(processes)) {
        std::printf("unexpected: %zu users of a pool file\n", pids.size());
      }
    }
    std::printf("%-8d %14.2f\n", threads, Median(times));
  }

  std::vector<double> queryTimes;
  uint64_t walks = 0;
  std::set<std::string> files;
  for (int run = 0; run < 5; ++run) {
    quarrow::OwnerList owners;
    quarrow::QueryStats stats;
    int code = 0;
    // The walks timed above count too, so only the difference belongs to this query.
    const uint64_t before = quarrow::platform::UsageIndex::BuildCount();
    const auto start = Clock::now();
    quarrow::RunLockQuery({target}, nullptr, owners, &code, nullptr, 0, stats);
    queryTimes.push_back(MsSince(start));
    walks = quarrow::platform::UsageIndex::BuildCount() - before;
    // Cleared each run, so the report and the exit code use the last run's files and walks, while
    // the time is a median over all five.
    files.clear();
    // A set counts a path once, however many records name it.
    for (const auto& o : owners.items()) files.insert(*o->file);
  }
  std::printf("\ndirectory query: %zu files found held (probed at most 512 of 600), %llu /proc walk(s), "
              "%.2f ms median of 5\n",
              files.size(), static_cast<unsigned long long>(walks), Median(queryTimes));

  // Closes the last write end, which ends every child's read; waiting before this would block
  // forever.
  close(release[1]);
  for (const pid_t pid : children) waitpid(pid, nullptr, 0);
  // Files go first and the root last, because rmdir removes only empty directories.
  for (const auto& f : targetFiles) unlink(f.c_str());
  for (const auto& f : poolFiles) unlink(f.c_str());
  rmdir(target.c_str());
  rmdir(pool.c_str());
  rmdir(root.c_str());
  // All 600 target files are held, so the files found show how many were probed. Any result but
  // one walk and 512 files exits with 1, so a script can notice.
  return walks == 1 && files.size() == 512 ? 0 : 1;
}
