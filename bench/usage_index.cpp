// Times one build of the usage index (the /proc walk behind a file query)
// for each thread count, round after round, and prints the medians.
//
//   bench_usage_index PATH [--rounds N] [--threads 1,2,4,8]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/usage_index.h"

// Each run leaves one time under its thread count, and the table is printed from these lists. Any
// query error ends the program with 1 before a table is printed.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_usage_index PATH [--rounds N] [--threads 1,2,4,8]\n");
    return 2;
  }
  const std::string path = argv[1];
  int rounds = 7;
  std::vector<int> counts = {1, 2, 4, 6, 8};
  // Options are read in pairs, so a last option without its value is ignored.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--threads") == 0) {
      counts.clear();
      // atoi stops at a comma by itself. With "4,8" the loop pushes 4, steps past the comma,
      // pushes 8 and stops when strchr finds no further comma.
      for (const char* p = argv[i + 1]; *p != '\0';) {
        counts.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
      }
    }
  }
  std::map<int, std::vector<double>> times;
  std::size_t users = 0;
  for (int r = 0; r < rounds; ++r) {
    for (const int threads : counts) {
      // A new index for each run, made before the clock starts, so its construction is not timed.
      quarrow::platform::UsageIndex index(threads);
      std::vector<uint32_t> pids;
      const auto start = std::chrono::steady_clock::now();
      const int error = index.Users(path, pids);
      const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      if (error != 0) {
        std::fprintf(stderr, "error %d\n", error);
        return 1;
      }
      users = pids.size();
      times[threads].push_back(elapsed.count());
    }
  }
  std::printf("%zu users of %s\n%8s %10s\n", users, path.c_str(), "threads", "median ms");
  for (auto& [threads, values] : times) {
    std::sort(values.begin(), values.end());
    // Seven rounds give index 3, the middle value; an even number gives the upper of the two
    // middle ones.
    std::printf("%8d %10.1f\n", threads, values[values.size() / 2]);
  }
  return 0;
}
