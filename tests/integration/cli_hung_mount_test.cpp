// A mount whose server stopped answering must not stall a query of
// something else, even while a process holds a file on that mount.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/cannot_run.h"
#include "support/fuse_server.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace {

using quarrow::testsupport::FuseUnavailableReason;
using quarrow::testsupport::HangFuseServer;
using quarrow::testsupport::HeldProcess;
using quarrow::testsupport::HelperPath;
using quarrow::testsupport::ProcessResult;
using quarrow::testsupport::RunOptions;
using quarrow::testsupport::RunProcess;
using quarrow::testsupport::TempDir;

TEST(CliHungMount, UnrelatedQueriesFinishAndFindTheirHolders) {
  if (const std::string why = FuseUnavailableReason(); !why.empty()) QUARROW_CANNOT_RUN(why);
  TempDir dir;
  const std::string mnt = dir.MakeDir("fuse");
  auto server = std::make_unique<HeldProcess>(std::vector<std::string>{HelperPath("quarrow_test_fuse"), mnt});
  ASSERT_TRUE(server->ready()) << server->error();
  auto stuck = std::make_unique<HeldProcess>(std::vector<std::string>{QUARROW_HOLDER, "--open", mnt + "/held"});
  ASSERT_TRUE(stuck->ready()) << stuck->error();
  ASSERT_TRUE(HangFuseServer(*server));

  const std::string file = dir.Write("local.txt");
  HeldProcess local({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(local.ready());
  // The query runs on a thread: were it to block on the mount, only ending
  // the server would free it, so the test can fail instead of hanging.
  RunOptions options;
  options.timeoutMs = 60000;
  ProcessResult r;
  std::atomic<bool> done{false};
  std::thread query([&] {
    r = RunProcess({QUARROW_EXE, "--path", file}, options);
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const bool finished = done;
  if (!finished) server.reset();
  query.join();
  ASSERT_TRUE(finished) << "the walk over /proc blocked on the dead mount";
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("(PID " + std::to_string(local.pid()) + ")"), std::string::npos) << r.out;

  // The server goes first: its end fails the pending requests, so the
  // holder on the mount can close its file and exit.
  server.reset();
  stuck.reset();
  umount2(mnt.c_str(), MNT_DETACH);
}

}  // namespace
