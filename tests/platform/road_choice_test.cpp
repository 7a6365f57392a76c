// When the kernel road is worth its fixed loading cost.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/bpf/road_reader.h"
#include "platform/linux/road_taken.h"

namespace quarrow::platform {
namespace {

TEST(RoadChoice, FreshLoadPaysOnlyWhereTheWalkOverProcIsLong) {
  struct Case {
    uint64_t openFiles;
    unsigned threads;
    bool kernel;
  };
  const Case cases[] = {
      {0, 8, false},          {41'000, 8, false},  // a desktop: loading alone costs more than the walk
      {500'000, 8, false},    {1'000'000, 8, true},  // eight idle threads: the crossing lies between
      {200'000, 4, true},     {100'000, 4, false},   // a busy machine leaves the walk four threads
      {50'000, 1, true},      {2'000'000, 0, true},  // no thread count still counts as one
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::KernelRoadPays(c.openFiles, c.threads, detail::KernelLoad::kFresh), c.kernel)
        << c.openFiles << " files, " << c.threads << " threads";
  }
}

TEST(RoadChoice, KeptOrLoadedProgramPaysBeyondATinySystem) {
  struct Case {
    uint64_t openFiles;
    unsigned threads;
    detail::KernelLoad load;
    bool kernel;
  };
  using detail::KernelLoad;
  const Case cases[] = {
      {41'000, 8, KernelLoad::kKept, true},    {41'000, 8, KernelLoad::kLoaded, true},
      {2'000, 8, KernelLoad::kKept, false},    {2'000, 8, KernelLoad::kLoaded, true},
      {500'000, 8, KernelLoad::kKept, true},   {0, 8, KernelLoad::kKept, false},
      // the first query of a boot loads afresh where the kept program will pay
      {41'000, 8, KernelLoad::kFreshThenKept, true}, {2'000, 8, KernelLoad::kFreshThenKept, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::KernelRoadPays(c.openFiles, c.threads, c.load), c.kernel)
        << c.openFiles << " files, " << c.threads << " threads, load " << static_cast<int>(c.load);
  }
}

// Iterators made per process pay for their making once the descriptors
// they spread over the threads outweigh it; one thread never gains.
TEST(RoadChoice, PerProcessDescriptorPassPaysBeyondATinySystem) {
  struct Case {
    std::size_t processes;
    uint64_t openFiles;
    unsigned threads;
    bool perProcess;
  };
  const Case cases[] = {
      {340, 43'000, 8, true},   {1'000, 2'000'000, 4, true},  // a desktop; a large server
      {340, 43'000, 1, false},  {340, 43'000, 0, false},      // no thread to spread over
      {50, 500, 8, false},      {0, 0, 8, false},             // a tiny container
      {5'000, 20'000, 8, false},                              // many processes with hardly a descriptor
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::PerProcessPassPays(c.processes, c.openFiles, c.threads), c.perProcess)
        << c.processes << " processes, " << c.openFiles << " files, " << c.threads << " threads";
  }
}

}  // namespace
}  // namespace quarrow::platform
