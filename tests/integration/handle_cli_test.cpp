// The handle view as the command line shows it: volumes and over-long
// paths turn it on by themselves.
#include <gtest/gtest.h>

#include <string>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/scoped_mount.h"

namespace quarrow {
namespace {

using testsupport::HeldProcess;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::TmpfsMount;

TEST(HandleCli, MountPointIsAVolumeFoundWithoutAskingForHandles) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  TempDir dir;
  const std::string mountPoint = dir.path() + "/vol";
  // Destruction runs in reverse order: the holder goes first, then the mount, then the folder. An
  // open file would keep the mount busy, so keep these declarations in this order.
  TmpfsMount tmpfs(mountPoint);
  if (!tmpfs.mounted()) QUARROW_CANNOT_RUN(tmpfs.error());
  // Written only after mounting, so the file lies on the tmpfs and not in the folder beneath it.
  const std::string file = dir.Write("vol/held.txt");
  HeldProcess holder({QUARROW_HOLDER, "--open-rw", file});
  ASSERT_TRUE(holder.ready());

  const auto result = RunProcess({QUARROW_EXE, "--path", mountPoint});
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_NE(result.out.find("(PID " + std::to_string(holder.pid()) + ")"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("    对象: " + file + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("句柄视图    句柄: File / "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\n句柄: 系统 "), std::string::npos) << result.out;
  // The answer must be complete, not one cut short by the time limit.
  EXPECT_EQ(result.out.find("超时"), std::string::npos) << result.out;
}

TEST(HandleCli, PathOfThreeHundredCharactersIsLeftToTheHandleView) {
  TempDir dir;
  // Each round adds 61 characters. From a scratch path of 20 the total goes 81, 142, 203, 264, 325
  // and stops after five rounds. Single names stay at 60, well below the usual limit of 255, so
  // only the whole path is long.
  std::string relative;
  while (dir.path().size() + relative.size() < 300) relative += std::string(60, 'd') + "/";
  const std::string file = dir.Write(relative + "long-name.txt");
  ASSERT_GE(file.size(), 300u);
  HeldProcess holder({QUARROW_HOLDER, "--open", file});
  ASSERT_TRUE(holder.ready());

  const auto result = RunProcess({QUARROW_EXE, "--path", file});
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_NE(result.out.find("(PID " + std::to_string(holder.pid()) + ")"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("来源: 句柄视图    句柄: File / "), std::string::npos) << result.out;
}

TEST(HandleCli, FreeMountPointFindsNobody) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  TempDir dir;
  const std::string mountPoint = dir.path() + "/vol";
  TmpfsMount tmpfs(mountPoint);
  if (!tmpfs.mounted()) QUARROW_CANNOT_RUN(tmpfs.error());
  // The file exists but nobody opens it, so neither it nor the mount itself may count as a use.
  dir.Write("vol/unused.txt");

  const auto result = RunProcess({QUARROW_EXE, "--path", mountPoint});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  // Shows that the handle view did run, so the exit code 0 above is a real "nobody" and not a
  // skipped search.
  EXPECT_NE(result.out.find("\n句柄: 系统 "), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quarrow
