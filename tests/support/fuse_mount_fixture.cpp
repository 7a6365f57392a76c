/*
 * Gives each test a FUSE mount served by a helper process. SetUp sets mnt_ before it starts the
 * server, so TearDown can clean up after a SetUp that stopped at either step.
 */
#include "support/fuse_mount_fixture.h"

#include <sys/mount.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/cannot_run.h"
#include "support/fuse_server.h"

namespace quarrow::testsupport {

void FuseMountTest::SetUp() {
  if (const std::string why = FuseUnavailableReason(); !why.empty()) QUARROW_CANNOT_RUN(why);
  mnt_ = dir_.MakeDir("fuse");
  server_ = std::make_unique<HeldProcess>(std::vector<std::string>{HelperPath("quarrow_test_fuse"), mnt_});
  ASSERT_TRUE(server_->ready()) << server_->error();
}

void FuseMountTest::TearDown() {
  StopServer();
  // Empty when SetUp stopped before making the directory.
  if (!mnt_.empty()) umount2(mnt_.c_str(), MNT_DETACH);
}

ProcessResult FuseMountTest::RunBounded(const std::vector<std::string>& argv, int waitMs, bool& finished) {
  RunOptions options;
  options.timeoutMs = 120000;
  ProcessResult r;
  std::atomic<bool> done{false};
  std::thread run([&] {
    r = RunProcess(argv, options);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  finished = done;
  // Has to come before the join: a run blocked on the mount would otherwise hold it until the 120
  // s limit in options.
  if (!finished) StopServer();
  run.join();
  return r;
}

}  // namespace quarrow::testsupport
