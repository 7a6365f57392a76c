// The cost of writing a long answer: the text report and the --json
// document of the same records, each written to a counting sink, so the
// two can be compared without the query before them.
//
//   bench_report_cost [--records N] [--rounds R]
//
// The records look like a tree query's of bench_workload: a few hundred
// holders of one image, a thousand files, every record found by both
// views with one descriptor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/json_report.h"
#include "cli/text_report.h"
#include "engine/owner_model.h"

namespace {

using quarrow::OwnerList;

OwnerList MakeRecords(int count) {
  OwnerList owners;
  const quarrow::SharedText exe("/usr/local/lib/quarrow-bench/bench_workload");
  std::vector<quarrow::SharedText> files;
  for (int f = 0; f < 1000; ++f)
    files.emplace_back("/tmp/rw/tree/d" + std::to_string(f / 50) + "/f" + std::to_string(f % 50) + ".txt");
  for (int i = 0; i < count; ++i) {
    quarrow::LockOwner* owner =
        quarrow::FindOrAddShared(owners, 10000 + static_cast<uint32_t>(i % 200), files[static_cast<std::size_t>(i / 200 % 1000)]);
    if (owner == nullptr) break;
    owner->exe = exe;
    owner->name = "bench_workload";
    owner->startTime = 133000000000000000ull + static_cast<uint64_t>(i % 200) * 10000000ull;
    owner->appType = quarrow::kAppConsole;
    owner->sources = quarrow::kSourceRestartManager | quarrow::kSourceHandleView;
    owner->handleType = "File";
    owner->access = "读";
    owner->handleCount = 1;
    owner->ways = quarrow::kHeldByDescriptor;
    quarrow::AddHeldDescriptor(*owner, 3 + i % 200, quarrow::DescriptorMode::kRead);
  }
  return owners;
}

template <typename Write>
double MedianMs(int rounds, Write write) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    write();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int records = 19500;
  int rounds = 15;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--records") == 0) records = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  const OwnerList owners = MakeRecords(records);
  const std::vector<std::string> paths{"/tmp/rw/tree"};
  const quarrow::QueryStats stats;
  std::size_t bytes = 0;
  const auto sink = [&bytes](std::string_view piece) { bytes += piece.size(); };

  const double text = MedianMs(rounds, [&] {
    quarrow::cli::QueryReport report;
    report.targetPaths = &paths;
    report.ok = true;
    report.owners = &owners;
    report.stats = &stats;
    quarrow::cli::EmitQueryReport(report, sink);
  });
  const std::size_t textBytes = bytes / static_cast<std::size_t>(rounds);
  bytes = 0;
  const double json = MedianMs(rounds, [&] {
    quarrow::cli::EmitQueryDocument(1, paths, owners, stats, 0, "", nullptr, sink);
  });
  const std::size_t jsonBytes = bytes / static_cast<std::size_t>(rounds);
  std::printf("%d records: text %.1f ms (%zu bytes), json %.1f ms (%zu bytes)\n", owners.count(), text, textBytes,
              json, jsonBytes);
  return 0;
}
