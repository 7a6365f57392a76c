// The volume list finds a mount's block device by its number: a file
// system on a loop device is a local disk.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "support/cannot_run.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "uiservice/json_out.h"
#include "uiservice/ui_command.h"

namespace quarrow {
namespace {

using namespace quarrow::ui;

using quarrow::testsupport::RunProcess;
using quarrow::testsupport::TempDir;

// Builds an ext4 image in a temporary folder, attaches it to a free loop device, mounts it and
// looks for the mount point in the drives reply.
TEST(VolumesBlockDevice, AFileSystemOnALoopDeviceIsALocalDisk) {
  if (geteuid() != 0) QUARROW_CANNOT_RUN("loop devices need root here");
  TempDir dir;
  const std::string image = dir.path() + "/disk.img";
  if (RunProcess({"truncate", "-s", "8M", image}).exitCode != 0 ||
      RunProcess({"mkfs.ext4", "-q", "-F", image}).exitCode != 0) {
    QUARROW_CANNOT_RUN("mkfs.ext4 is not available");
  }
  const auto attached = RunProcess({"losetup", "--find", "--show", image});
  if (attached.exitCode != 0) QUARROW_CANNOT_RUN("no loop device: " + attached.err);
  // losetup prints the device path and a line break; with the break left on, mount would look for
  // a device of another name.
  const std::string device = attached.out.substr(0, attached.out.find('\n'));
  const std::string point = dir.MakeDir("disk");
  // A failed mount is only remembered here, so that the loop device is detached before the test
  // gives up.
  const bool mounted = mount(device.c_str(), point.c_str(), "ext4", 0, nullptr) == 0;

  std::string out;
  const int32_t code = mounted ? RunUiCommand("--ui drives", out, 262144) : -1;
  // The reply has been taken by now. Unmounting comes before detaching, because a mounted file
  // system keeps its loop device in use.
  if (mounted) umount2(point.c_str(), MNT_DETACH);
  RunProcess({"losetup", "--detach", device});
  if (!mounted) QUARROW_CANNOT_RUN("cannot mount " + device + " here");
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("{\"root\":" + ui::QuoteReplyText(point) + ",\"type\":\"本地磁盘\"}"), std::string::npos) << out;
}

}  // namespace
}  // namespace quarrow
