// Resolving a path that lies on a mount whose server stopped answering
// ends after the query's time-out or a cancel, instead of blocking for
// minutes in the first file-system call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/query_run.h"
#include "support/fuse_mount_fixture.h"
#include "support/fuse_server.h"
#include "support/process_runner.h"

namespace {

using quarrow::testsupport::HangFuseServer;
using quarrow::testsupport::HeldProcess;
using quarrow::testsupport::ProcessResult;

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// The FUSE mount, its server told to hang.
class HungResolveMount : public quarrow::testsupport::FuseMountTest {
 protected:
  void SetUp() override {
    FuseMountTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(HangFuseServer(*server_));
  }
};

// How long the command line may take before it counts as blocked.
constexpr int kBlockedAfterMs = 15000;

TEST_F(HungResolveMount, CliFailsTheHungPathAfterItsTimeoutAndExits) {
  const std::string hung = mnt_ + "/held";
  const auto start = std::chrono::steady_clock::now();
  bool finished = false;
  const ProcessResult r = RunBounded({QUARROW_EXE, "--path", hung, "--timeout", "500"}, kBlockedAfterMs, finished);
  ASSERT_TRUE(finished) << "the resolution blocked on the hung mount";
  // The process ended although its resolving thread is still blocked.
  EXPECT_LT(MillisecondsSince(start), 5000);
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("无法访问路径（操作超时，文件系统没有响应，错误 110）：" + hung), std::string::npos) << r.out;
}

TEST_F(HungResolveMount, ManyHungPathsShareOneTimeout) {
  std::vector<std::string> argv = {QUARROW_EXE, "--timeout", "1000"};
  for (int i = 0; i < 20; ++i) argv.insert(argv.end(), {"--path", mnt_ + "/p" + std::to_string(i)});
  const auto start = std::chrono::steady_clock::now();
  bool finished = false;
  const ProcessResult r = RunBounded(argv, kBlockedAfterMs, finished);
  ASSERT_TRUE(finished) << "the resolution blocked on the hung mount";
  // One time-out for the whole query, not one per path (20 x 1000 ms); the
  // rest of the bound is for a sanitizer build's start on a busy machine.
  EXPECT_LT(MillisecondsSince(start), 10000);
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_NE(r.out.find("无法访问路径（操作超时，文件系统没有响应，错误 110）：" + mnt_ + "/p19"), std::string::npos) << r.out;

}

TEST_F(HungResolveMount, FreeFileInTheSameQueryStillGetsItsAnswer) {
  const std::string file = dir_.Write("local.txt");
  HeldProcess local({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(local.ready());
  bool finished = false;
  // Time enough for the free file's check in a sanitizer build on a busy
  // machine; the hung path takes all of it.
  const ProcessResult r = RunBounded({QUARROW_EXE, "--path", mnt_ + "/dir", "--path", file, "--timeout", "3000"},
                                     kBlockedAfterMs, finished);
  ASSERT_TRUE(finished) << "the resolution blocked on the hung mount";
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("(PID " + std::to_string(local.pid()) + ")"), std::string::npos) << r.out;
}

TEST_F(HungResolveMount, RoutesIntoTheMountThatTheTextHidesStillTimeOut) {
  // Each path starts on a local file system and only its walk reaches the
  // hung mount: through a link, a relative link, or ".." back down into it.
  ASSERT_EQ(symlink(mnt_.c_str(), (dir_.path() + "/to-mount").c_str()), 0);
  ASSERT_EQ(symlink("fuse/held", (dir_.path() + "/to-held").c_str()), 0);
  dir_.MakeDir("side");
  const std::string routes[] = {dir_.path() + "/to-mount/held", dir_.path() + "/to-held",
                                dir_.path() + "/side/../fuse/held"};
  std::vector<std::string> argv = {QUARROW_EXE, "--timeout", "500"};
  for (const auto& route : routes) argv.insert(argv.end(), {"--path", route});
  bool finished = false;
  const ProcessResult r = RunBounded(argv, kBlockedAfterMs, finished);
  ASSERT_TRUE(finished) << "the resolution blocked on the hung mount";
  EXPECT_EQ(r.exitCode, 2) << r.out;
  for (const auto& route : routes) {
    EXPECT_NE(r.out.find("无法访问路径（操作超时，文件系统没有响应，错误 110）：" + route), std::string::npos) << r.out;
  }
}

TEST_F(HungResolveMount, CancelEndsTheWaitBeforeTheTimeout) {
  std::atomic<int32_t> cancel{0};
  quarrow::QueryControl control;
  control.handleTimeoutMs = 60000;
  control.cancelFlag = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.store(1);
  });
  const auto start = std::chrono::steady_clock::now();
  const quarrow::ResolvedPath r = quarrow::ResolveQueryPath(mnt_ + "/held", &control);
  const long long waited = MillisecondsSince(start);
  canceller.join();
  EXPECT_LT(waited, 5000);
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.error, ECANCELED);
  EXPECT_EQ(r.message, "无法访问路径（操作已取消，错误 " + std::to_string(ECANCELED) + "）：" + mnt_ + "/held");
}

TEST_F(HungResolveMount, ProgressShowsTheQueryWaitingOnThePath) {
  std::atomic<int32_t> cancel{0};
  quarrow::QueryProgress progress;
  progress.Start();
  quarrow::QueryControl control;
  control.handleTimeoutMs = 60000;
  control.cancelFlag = &cancel;
  control.progress = &progress;
  std::atomic<bool> done{false};
  std::thread query([&] {
    quarrow::RunPathQuery({mnt_ + "/held"}, &control);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(progress.Phase(), quarrow::QueryPhase::kResolving);
  cancel.store(1);
  query.join();
}

TEST_F(HungResolveMount, WithoutControlTheDefaultBoundApplies) {
  // No time-out given: the resolver still gives up, after 8000 ms.
  const auto start = std::chrono::steady_clock::now();
  const quarrow::ResolvedPath r = quarrow::ResolveQueryPath(mnt_ + "/dir");
  const long long waited = MillisecondsSince(start);
  EXPECT_GE(waited, 7900);
  EXPECT_LT(waited, 20000);
  EXPECT_EQ(r.error, ETIMEDOUT);
}

}  // namespace
