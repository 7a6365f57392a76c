// The handle view as the command line shows it: volumes and over-long
// paths turn it on by themselves.
#include <gtest/gtest.h>

#include <string>

#include "handle_test_support.h"
#include "support/cannot_run.h"

namespace quarrow {
namespace {

using testing::ChildProcess;
using testing::RunProgram;
using testing::TempDir;

TEST(HandleCli, MountPointIsAVolumeFoundWithoutAskingForHandles) {
  if (!testing::IsRoot()) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  TempDir dir;
  const std::string mountPoint = dir.path() + "/vol";
  testing::TmpfsMount tmpfs(mountPoint);
  ASSERT_TRUE(tmpfs.mounted());
  const std::string file = dir.Make("vol/held.txt");
  ChildProcess holder({QUARROW_HOLDER, "--open-rw", file});
  ASSERT_TRUE(holder.ready());

  const auto result = RunProgram({QUARROW_EXE, "--path", mountPoint});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("(PID " + std::to_string(holder.pid()) + ")"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("    对象: " + file + "\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("句柄视图    句柄: File / "), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("\n句柄: 系统 "), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("超时"), std::string::npos) << result.output;
}

TEST(HandleCli, PathOfThreeHundredCharactersIsLeftToTheHandleView) {
  TempDir dir;
  std::string relative;
  while (dir.path().size() + relative.size() < 300) relative += std::string(60, 'd') + "/";
  const std::string file = dir.Make(relative + "long-name.txt");
  ASSERT_GE(file.size(), 300u);
  ChildProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());

  const auto result = RunProgram({QUARROW_EXE, "--path", file});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("(PID " + std::to_string(holder.pid()) + ")"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("来源: 句柄视图    句柄: File / "), std::string::npos) << result.output;
}

TEST(HandleCli, FreeMountPointFindsNobody) {
  if (!testing::IsRoot()) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  TempDir dir;
  const std::string mountPoint = dir.path() + "/vol";
  testing::TmpfsMount tmpfs(mountPoint);
  ASSERT_TRUE(tmpfs.mounted());
  dir.Make("vol/unused.txt");

  const auto result = RunProgram({QUARROW_EXE, "--path", mountPoint});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("\n句柄: 系统 "), std::string::npos) << result.output;
}

}  // namespace
}  // namespace quarrow
