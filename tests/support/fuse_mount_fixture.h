// A test fixture with a FUSE mount of the test server (tests/helpers/
// fuse_hang.cpp) in a temporary directory, for the tests of a mount that
// fails or stops answering. SetUp stops the test where no FUSE mount can be
// made here; TearDown ends the server first, which fails every request
// still waiting on it, then detaches the mount.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quarrow::testsupport {

class FuseMountTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Ends the server now: a request blocked on the mount fails.
  void StopServer() { server_.reset(); }

  // Runs argv to its end on a thread. A run still going after waitMs is
  // taken as blocked on the mount: the server is ended to free it, so the
  // test fails instead of hanging. finished says whether it ended in time.
  ProcessResult RunBounded(const std::vector<std::string>& argv, int waitMs, bool& finished);

  TempDir dir_;
  std::string mnt_;
  std::unique_ptr<HeldProcess> server_;
};

}  // namespace quarrow::testsupport
