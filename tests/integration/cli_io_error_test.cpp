// A path whose file system fails with an I/O error is reported as that
// error: EIO shares its number with the engine's "access denied", and a
// failing disk or server must not read as a lack of rights.
#include <gtest/gtest.h>

#include <string>

#include "support/fuse_mount_fixture.h"
#include "support/process_runner.h"

namespace {

using quarrow::testsupport::ProcessResult;
using quarrow::testsupport::RunProcess;

using CliIoError = quarrow::testsupport::FuseMountTest;

TEST_F(CliIoError, AFailingLookupIsAnErrorNotARefusal) {
  const std::string broken = mnt_ + "/broken";
  const ProcessResult text = RunProcess({QUARROW_EXE, "--path", broken});
  EXPECT_EQ(text.exitCode, 2) << text.out;  // error, where denied is 3
  EXPECT_NE(text.out.find("无法访问路径（输入输出错误，错误 1117）：" + broken), std::string::npos) << text.out;

  const ProcessResult json = RunProcess({QUARROW_EXE, "--json", "--path", broken});
  EXPECT_EQ(json.exitCode, 2) << json.out;
  EXPECT_NE(json.out.find("1117"), std::string::npos) << json.out;
}

}  // namespace
