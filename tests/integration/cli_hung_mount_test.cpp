// A mount whose server stopped answering must not stall a query of
// something else, even while a process holds a file on that mount.
#include <gtest/gtest.h>

#include <string>

#include "support/fuse_mount_fixture.h"
#include "support/fuse_server.h"
#include "support/process_runner.h"

namespace {

using quarrow::testsupport::HangFuseServer;
using quarrow::testsupport::HeldProcess;
using quarrow::testsupport::ProcessResult;

using CliHungMount = quarrow::testsupport::FuseMountTest;

TEST_F(CliHungMount, UnrelatedQueriesFinishAndFindTheirHolders) {
  HeldProcess stuck({QUARROW_HOLDER, "--open", mnt_ + "/held"});
  ASSERT_TRUE(stuck.ready()) << stuck.error();
  ASSERT_TRUE(HangFuseServer(*server_));

  const std::string file = dir_.Write("local.txt");
  HeldProcess local({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(local.ready());
  // Were the query to block on the mount, only ending the server would
  // free it, so the test can fail instead of hanging.
  bool finished = false;
  const ProcessResult r = RunBounded({QUARROW_EXE, "--path", file}, 20000, finished);
  ASSERT_TRUE(finished) << "the walk over /proc blocked on the dead mount";
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("(PID " + std::to_string(local.pid()) + ")"), std::string::npos) << r.out;

  // The server goes first: its end fails the pending requests, so the
  // holder on the mount can close its file and exit.
  StopServer();
  stuck.Stop();
}

}  // namespace
