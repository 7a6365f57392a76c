// Facts read from /proc for real processes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/proc_facts.h"
#include "support/cannot_run.h"
#include "support/kernel_thread.h"
#include "support/process_runner.h"

namespace quarrow::platform {
namespace {

using quarrow::testsupport::ChildProcess;

uint64_t NowAsFileTime() {
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochAsFileTime +
         static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since1970).count()) * 10;
}

constexpr uint64_t kFiveSeconds = 5ULL * 10000000ULL;

// Starts the holder under `program` and checks the facts of the running process.
void ExpectFreshHolderFacts(const std::string& program, const std::string& expectedExe) {
  const uint64_t before = NowAsFileTime();
  ChildProcess holder({program});
  ASSERT_GT(holder.pid(), 0);
  ASSERT_TRUE(holder.ReadLine().has_value());
  ProcessFacts facts;
  ASSERT_TRUE(ReadProcessFacts(static_cast<uint32_t>(holder.pid()), facts));
  ASSERT_TRUE(facts.exe.has_value());
  EXPECT_EQ(*facts.exe, expectedExe);
  // The start time comes from boot-relative clock ticks plus the boot time
  // in whole seconds, so allow a few seconds either way.
  EXPECT_GT(facts.startTime + kFiveSeconds, before);
  EXPECT_LT(facts.startTime, NowAsFileTime() + kFiveSeconds);
}

TEST(FactsProc, RunningHolderHasImagePathAndStartTimeOfNow) {
  const std::string canonical = std::filesystem::canonical(QUARROW_HOLDER).string();
  ExpectFreshHolderFacts(QUARROW_HOLDER, canonical);
}

TEST(FactsProc, CommandNameWithBlanksAndParenthesesDoesNotShiftFields) {
  // The command name in /proc/PID/stat is the program's file name; one
  // with ") " inside fools a parser that splits at the first parenthesis.
  char dirTemplate[] = "/tmp/quarrow-facts-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::filesystem::path dir = dirTemplate;
  const std::filesystem::path odd = dir / "a) 1 2 (b";
  std::filesystem::copy_file(QUARROW_HOLDER, odd);
  std::filesystem::permissions(odd, std::filesystem::perms::owner_all);
  ExpectFreshHolderFacts(odd.string(), odd.string());
  std::filesystem::remove_all(dir);
}

TEST(FactsProc, KernelThreadHasStartTimeButNoImage) {
  const auto kthread = testsupport::FindKernelThread();
  if (!kthread) QUARROW_CANNOT_RUN("no kernel thread is visible here (a PID namespace hides them)");
  ProcessFacts facts;
  ASSERT_TRUE(ReadProcessFacts(*kthread, facts)) << *kthread;
  EXPECT_FALSE(facts.exe.has_value());
  EXPECT_NE(facts.startTime, 0u);
  EXPECT_LT(facts.startTime, NowAsFileTime());
}

TEST(FactsProc, EndedOrImpossibleProcessGivesNothing) {
  ChildProcess gone({QUARROW_HOLDER});
  ASSERT_GT(gone.pid(), 0);
  gone.CloseInput();
  gone.Wait();
  ProcessFacts facts;
  facts.startTime = 7;
  EXPECT_FALSE(ReadProcessFacts(static_cast<uint32_t>(gone.pid()), facts));
  EXPECT_FALSE(ReadProcessFacts(0, facts));
  EXPECT_FALSE(ReadProcessFacts(4294967295u, facts));
  EXPECT_EQ(facts.startTime, 7u);  // untouched
}

}  // namespace
}  // namespace quarrow::platform
