// The FUSE helper (tests/helpers/fuse_hang.cpp) as the hung-mount tests
// use it: whether a mount can be made here, and telling a running server
// to stop answering.
#pragma once

#include <unistd.h>

#include <string>

#include "support/process_runner.h"

namespace quarrow::testsupport {

// Why no FUSE mount can be made here; empty when one can.
inline std::string FuseUnavailableReason() {
  if (geteuid() != 0) return "mounting FUSE needs root here";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
  if (access(HelperPath("quarrow_test_fuse").c_str(), X_OK) != 0) {
    return "quarrow_test_fuse was not built (libfuse3-dev missing)";
  }
  return {};
}

// Every request on the mount blocks from the server's "hung" on; the
// answer is awaited, so the test's next request is sure to hang.
inline bool HangFuseServer(HeldProcess& server) {
  return server.Send("hang\n") && server.ReadLine() == "hung";
}

}  // namespace quarrow::testsupport
