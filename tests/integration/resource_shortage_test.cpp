// A query that runs out of descriptors must not read "nobody" into what
// it could not see.
#include <gtest/gtest.h>

#include <string>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;

// The sanitizers' own runtime needs descriptors too: with few left it
// reports false errors of its own, so sanitized builds keep a margin.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLimits[] = {32, 48};
#else
constexpr int kLimits[] = {5, 6, 7, 8, 10, 12, 16};
#endif

TEST(ResourceShortage, FewDescriptorsNeverMakeAHeldFileFree) {
  TempDir dir;
  const std::string file = dir.Write("held.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready()) << holder.error();
  for (const int limit : kLimits) {
    const std::string script = "ulimit -n " + std::to_string(limit) + " && exec \"$0\" --path \"$1\"";
    const ProcessResult r = RunProcess({"sh", "-c", script, QUARROW_EXE, file});
    EXPECT_NE(r.exitCode, 0) << "limit " << limit << ":\n" << r.out;
    if (r.exitCode == 1) {
      EXPECT_NE(r.out.find("(PID " + std::to_string(holder.pid()) + ")"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.exitCode, 2) << "limit " << limit << ":\n" << r.out;
    }
  }
}

}  // namespace
}  // namespace quarrow
