// When the kernel road is worth its fixed loading cost.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/road_taken.h"

namespace quarrow::platform {
namespace {

TEST(RoadChoice, KernelRoadOnlyWhereTheWalkOverProcIsLong) {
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
    EXPECT_EQ(detail::KernelRoadPays(c.openFiles, c.threads), c.kernel) << c.openFiles << " files, " << c.threads << " threads";
  }
}

}  // namespace
}  // namespace quarrow::platform
