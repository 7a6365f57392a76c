// One query thread and one control thread at the same time, as the host's
// query lane and control lane run them. Meant for the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "uiservice/ui_command.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/scoped_env.h"
#include "uicmd_support.h"

// glibc's tzset() guards its zone data with a lock of its own that the
// thread sanitizer cannot see; start times are formatted on both lanes at
// once, so that library-internal access would be reported as a race.
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }

namespace quarrow {
namespace {

using namespace quarrow::ui;

using quarrow::testsupport::ChildProcess;
using quarrow::testsupport::TempDir;
using quarrow::testsupport::ScopedEnv;
using namespace quarrow::uitest;

bool IsOneObject(const std::string& reply) {
  return reply.rfind("{\"ok\":", 0) == 0 && !reply.empty() && reply.back() == '}';
}

TEST(UicmdConcurrency, QueryLaneAndControlLaneTogether) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  const std::string file = dir.path() + "/held.txt";
  std::ofstream(file) << "x";
  ChildProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ReadLine().has_value());
  const std::string pid = "\"pid\":" + std::to_string(holder.pid()) + ",";

  // Start from a kept result of this file, so copytext never shows another
  // test's result.
  std::string first;
  ASSERT_EQ(RunUiCommand("--ui query --paths " + PageQuote(file), first, 262144), 0) << first;

  std::atomic<bool> stop{false};
  std::atomic<int> queries{0};
  std::thread queryLane([&] {
    for (int i = 0; i < 40; ++i) {
      std::string out;
      const int32_t code = RunUiCommand("--ui query --paths " + PageQuote(file) + " --handles " +
                                            std::to_string(i % 2) + " --timeout 2000",
                                        out, 262144);
      // A cancel from the other lane that lands while the path is still
      // being checked refuses it as cancelled (error 125).
      const bool cancelledEarly = code == 1 && out.find("错误 " + std::to_string(ECANCELED) + "）") != std::string::npos;
      EXPECT_TRUE(code == 0 || cancelledEarly) << out;
      EXPECT_TRUE(IsOneObject(out)) << out;
      ++queries;
    }
    stop = true;
  });

  int rounds = 0;
  while (!stop) {
    std::string out;
    EXPECT_EQ(RunUiCommand("--ui state", out, 262144), 0);
    EXPECT_TRUE(IsOneObject(out)) << out;
    const int32_t copied = RunUiCommand("--ui copytext", out, 262144);
    EXPECT_TRUE(copied == 0 || copied == 1) << out;
    if (copied == 0) {
      EXPECT_NE(out.find(file), std::string::npos) << out.substr(0, 300);
    }
    EXPECT_EQ(RunUiCommand("--ui config set HandleTimeoutMs " + std::to_string(500 + rounds), out, 1024), 0) << out;
    EXPECT_EQ(RunUiCommand("--ui config get", out, 1024), 0) << out;
    EXPECT_EQ(RunUiCommand("--ui cancel", out, 1024), 0);
    ++rounds;
  }
  queryLane.join();
  EXPECT_EQ(queries.load(), 40);
  EXPECT_GT(rounds, 0);

  // A last query with no cancel around it still finds the holder.
  std::string out;
  ASSERT_EQ(RunUiCommand("--ui query --paths " + PageQuote(file), out, 262144), 0);
  EXPECT_NE(out.find(pid), std::string::npos) << out;
}

}  // namespace
}  // namespace quarrow
