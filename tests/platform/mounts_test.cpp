// The mountinfo reading, the volume kinds and the drives reply.
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

#include <string>

#include "platform/mounts.h"
#include "uiservice/drives_reply.h"

namespace quarrow {
namespace {

using platform::VolumeKind;

TEST(MountInfo, DecodesOctalEscapes) {
  // Three octal digits after a backslash give one byte: \040 is a blank, \011 a tab, \012 a line
  // feed and \134 the backslash itself. In the next check, \09x fails because 9 is not an octal
  // digit, and \1 because the text ends too early.
  EXPECT_EQ(platform::DecodeMountField("/mnt/my\\040disk\\011x\\012y\\134z"), "/mnt/my disk\tx\ny\\z");
  // Not an escape: kept as it stands.
  EXPECT_EQ(platform::DecodeMountField("/a\\09x\\1"), "/a\\09x\\1");
  // Bytes outside ASCII pass through unchanged.
  EXPECT_EQ(platform::DecodeMountField("/中文"), "/中文");
}

// The rows carry no tag, one tag or two before the lone hyphen, so the type and source can only be
// found from that hyphen, not by a fixed position. Of the eight lines four survive; the others
// have no fields, a relative mount point, an id that is not a number, or a device without a colon.
// The last line has no line feed and must still be read.
TEST(MountInfo, ParsesFieldsAroundOptionalTags) {
  const std::string text =
      "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
      "25 1 8:1 / / rw,relatime shared:1 master:2 - ext4 /dev/sda1 rw\n"
      "90 25 0:44 /sub /mnt/with\\040space rw - tmpfs tmp\\040fs rw,size=64k\n"
      "garbage line\n"
      "91 25 0:45 / relative rw - tmpfs x rw\n"
      "x 25 0:45 / /bad-id rw - tmpfs x rw\n"
      "93 25 0-45 / /bad-device rw - tmpfs x rw\n"
      "92 25 0:46 / /no-tags rw - nfs4 server:/export rw";
  const auto entries = platform::ParseMountInfo(text);
  // This has to stop the test on a mismatch, because the checks below index up to entries[3].
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].mountPoint, "/proc");
  EXPECT_EQ(entries[1].mountId, 25);
  EXPECT_EQ(entries[1].parentId, 1);
  EXPECT_EQ(entries[1].device, makedev(8, 1));
  EXPECT_EQ(entries[1].options, "rw,relatime");
  EXPECT_EQ(entries[1].fsType, "ext4");
  EXPECT_EQ(entries[1].source, "/dev/sda1");
  EXPECT_EQ(entries[2].root, "/sub");
  // Escapes are decoded after the line is split; decoding first would turn \040 into a blank that
  // breaks the field in two.
  EXPECT_EQ(entries[2].mountPoint, "/mnt/with space");
  EXPECT_EQ(entries[2].source, "tmp fs");
  EXPECT_EQ(entries[3].fsType, "nfs4");
  EXPECT_EQ(entries[3].source, "server:/export");
}

// The rows fix which input wins. A disc file system is Optical whether or not the device is
// removable, and ext4 on /dev/zram0 is a RamDisk although ext4 on /dev/sda1 is a LocalDisk. For
// btrfs the type is enough, even with a source that is no device path, while squashfs with source
// "none" falls to Other.
TEST(MountInfo, ClassifiesVolumes) {
  struct Case {
    const char* type;
    const char* source;
    bool removable;
    VolumeKind kind;
  };
  const Case cases[] = {
      {"ext4", "/dev/sda1", false, VolumeKind::LocalDisk},
      {"vfat", "/dev/sdb1", true, VolumeKind::Removable},
      {"iso9660", "/dev/sr0", true, VolumeKind::Optical},
      {"udf", "/dev/loop3", false, VolumeKind::Optical},
      {"tmpfs", "tmpfs", false, VolumeKind::RamDisk},
      {"ramfs", "none", false, VolumeKind::RamDisk},
      {"ext4", "/dev/zram0", false, VolumeKind::RamDisk},
      {"nfs4", "server:/export", false, VolumeKind::Network},
      {"cifs", "//host/share", false, VolumeKind::Network},
      {"fuse.sshfs", "user@host:", false, VolumeKind::Network},
      {"btrfs", "subvol", false, VolumeKind::LocalDisk},
      {"overlay", "overlay", false, VolumeKind::Other},
      {"squashfs", "none", false, VolumeKind::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ClassifyVolume(c.type, c.source, c.removable), c.kind) << c.type << ' ' << c.source;
  }
  for (const char* pseudo : {"proc", "sysfs", "cgroup2", "devpts", "devtmpfs", "mqueue", "nsfs"}) {
    EXPECT_TRUE(platform::IsPseudoFileSystem(pseudo)) << pseudo;
  }
  // tmpfs and overlay have no disk of their own, yet they must not count as pseudo: they can hold
  // a user's files and get a volume kind above.
  for (const char* real : {"ext4", "tmpfs", "overlay", "nfs"}) EXPECT_FALSE(platform::IsPseudoFileSystem(real)) << real;
}

// The key has to start a line, so XDEVNAME does not match, and the value runs to the line feed or
// the end of the text. Without the key the result is empty.
TEST(MountInfo, ReadsTheDeviceNameOfAUevent) {
  EXPECT_EQ(platform::DeviceNameFromUevent("MAJOR=8\nMINOR=17\nDEVNAME=sdb1\nDEVTYPE=partition\n"), "sdb1");
  EXPECT_EQ(platform::DeviceNameFromUevent("MAJOR=253\nDEVNAME=mapper/x"), "mapper/x");  // last line, no line feed
  EXPECT_EQ(platform::DeviceNameFromUevent("MAJOR=8\nXDEVNAME=sdb1\n"), "");
  EXPECT_EQ(platform::DeviceNameFromUevent(""), "");
}

// Type and mount point decide together. An overlay counts at "/" but not at a container's merged
// directory, and a tmpfs counts at /tmp but not below /sys or /dev.
TEST(MountInfo, KeepsOnlyWhatAUserCallsAVolume) {
  struct Case {
    const char* type;
    const char* mountPoint;
    bool volume;
  };
  const Case cases[] = {
      {"ext4", "/", true},
      {"overlay", "/", true},
      {"overlay", "/var/lib/docker/overlay2/abc/merged", false},
      {"tmpfs", "/tmp", true},
      {"tmpfs", "/run/user/1000", true},
      {"tmpfs", "/sys/fs/cgroup", false},
      {"tmpfs", "/dev/shm", false},
      {"tmpfs", "/device-backups", true},  // only whole components count
      {"cgroup2", "/sys/fs/cgroup/unified", false},
      {"binfmt_misc", "/proc/sys/fs/binfmt_misc", false},
      {"nfs4", "/mnt/nas", true},
      {"fuse.sshfs", "/home/u/remote", true},
      {"vfat", "/media/usb", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::IsUserVolume(c.type, c.mountPoint), c.volume) << c.type << ' ' << c.mountPoint;
  }
}

TEST(DrivesReply, EveryKindHasItsLabel) {
  const std::vector<platform::VolumeInfo> volumes = {
      {"/", VolumeKind::LocalDisk},       {"/media/usb", VolumeKind::Removable}, {"/mnt/nas", VolumeKind::Network},
      {"/media/cd", VolumeKind::Optical}, {"/run", VolumeKind::RamDisk},         {"/mnt/a\"b", VolumeKind::Other},
  };
  // The whole text is compared, so the order of the volumes, the labels and the escaping are all
  // fixed. The quote in the last mount point must come out as a backslash and a quote, or it would
  // end the JSON string early.
  EXPECT_EQ(ui::DrivesPayload(volumes),
            "\"drives\":[{\"root\":\"/\",\"type\":\"本地磁盘\"},{\"root\":\"/media/usb\",\"type\":\"可移动\"},"
            "{\"root\":\"/mnt/nas\",\"type\":\"网络\"},{\"root\":\"/media/cd\",\"type\":\"光驱\"},"
            "{\"root\":\"/run\",\"type\":\"内存盘\"},{\"root\":\"/mnt/a\\\"b\",\"type\":\"其他\"}]");
  // With no volumes the key stays, holding an empty array.
  EXPECT_EQ(ui::DrivesPayload({}), "\"drives\":[]");
}

TEST(DrivesReply, ListsTheRootMountOfThisSystem) {
  // Whatever the root file system is, "/" is a mount point and is listed once.
  const auto volumes = platform::ListVolumes();
  int roots = 0;
  for (const auto& v : volumes) {
    // Counting, rather than stopping at the first match, lets the final check catch a repeated
    // root as well as a missing one.
    if (v.mountPoint == "/") ++roots;
    for (const char* plumbing : {"/proc", "/sys", "/dev"}) {
      // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
      // the mount point starts with that text.
      EXPECT_NE(v.mountPoint.rfind(plumbing, 0), 0u) << v.mountPoint;  // pseudo file systems are left out
    }
  }
  EXPECT_EQ(roots, 1);
}

}  // namespace
}  // namespace quarrow
