// The path check made in this process answers exactly as the child's check
// wherever it answers, and it does answer on local file systems.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/owned_fd.h"
#include "platform/fs.h"
#include "platform/linux/fs_check_local.h"
#include "support/cannot_run.h"
#include "support/scoped_mount.h"
#include "support/temp_dir.h"

namespace quarrow::platform {
namespace {

using testsupport::TempDir;
using testsupport::TmpfsMount;

// Builds a temporary tree with a tmpfs mounted inside it, puts the same paths to
// CheckPathInProcess and CheckPathInChild and compares the two answers field by field. The second
// test hands an invented mount table to PlanLocalWalk and checks whether a walk is allowed, from
// which mount it starts and whether it may follow links. The first needs root and a working mount,
// so the order of its setup matters; the second takes its mounts from the table alone.
TEST(PathCheckInProcess, AnswersAsTheChildDoes) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  if (geteuid() != 0) QUARROW_CANNOT_RUN("mounting a tmpfs needs root");
  const TmpfsMount volume(dir.path() + "/vol");
  if (!volume.mounted()) QUARROW_CANNOT_RUN(volume.error());
  PathCheck probe;
  bool probeMountPoint = false;
  // Only the yes or no counts here. Without this trial call, a temporary folder on an unsuitable
  // file system would fail each row below that demands an answer.
  if (!CheckPathInProcess(dir.path(), probe, probeMountPoint)) {
    QUARROW_CANNOT_RUN("the temporary folder lies on a file system that only a child may look into");
  }
  const std::string file = dir.Write("sub/file.txt");
  // Written after the mount, so the file lands on the tmpfs; written earlier, it would be hidden
  // beneath it.
  const std::string onVolume = dir.Write("vol/inner/on-volume.txt");
  ASSERT_EQ(symlink(file.c_str(), (dir.path() + "/abs-link").c_str()), 0);
  ASSERT_EQ(symlink("sub/file.txt", (dir.path() + "/rel-link").c_str()), 0);
  ASSERT_EQ(symlink("vol/inner", (dir.path() + "/into-volume").c_str()), 0);
  // Open and then removed: reachable only through this process's descriptor.
  const std::string gone = dir.Write("gone.txt");
  // Must stay open until the loop is done: the row below names the file by this descriptor's
  // number, and the open descriptor keeps the unlinked inode alive.
  const OwnedFd held(open(gone.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held.valid());
  ASSERT_EQ(unlink(gone.c_str()), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  const OwnedFd pipeRead(pipeEnds[0]), pipeWrite(pipeEnds[1]);

  // A path that does not resolve still counts as answered: for the missing name and the name below
  // a regular file, the error is the answer. The rows marked false go through /proc/self/fd or
  // cross the volume's edge by a symlink or by dot-dot.
  const struct {
    std::string path;
    bool answeredHere;  // false: the child's to answer, or either may
  } cases[] = {
      {file, true},
      {dir.path() + "/sub", true},
      {dir.path() + "/sub/", true},
      {dir.path() + "/abs-link", true},
      {dir.path() + "/rel-link", true},
      {dir.path() + "/sub/../rel-link", true},
      {dir.path() + "/missing", true},
      {file + "/below-a-file", true},
      {dir.path() + "/vol", true},
      {dir.path() + "/vol/", true},
      {onVolume, true},
      {"/", true},
      {"/proc/self/fd/" + std::to_string(held.get()), false},
      {"/proc/self/fd/" + std::to_string(pipeRead.get()), false},
      {dir.path() + "/into-volume/on-volume.txt", false},
      {dir.path() + "/vol/inner/../..", false},
      {dir.path() + "/vol/../sub", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PathCheck here;
    bool mountPoint = false;
    const bool answered = CheckPathInProcess(c.path, here, mountPoint);
    // A false row does not demand a refusal; if an answer comes anyway, it is held to the child's
    // like the others.
    if (c.answeredHere) {
      EXPECT_TRUE(answered);
    }
    if (!answered) continue;
    const PathCheck child = CheckPathInChild(c.path);
    EXPECT_EQ(here.error, child.error);
    EXPECT_EQ(here.canonical, child.canonical);
    EXPECT_EQ(here.isDirectory, child.isDirectory);
    EXPECT_EQ(here.deleted, child.deleted);
    EXPECT_EQ(here.identity.dev, child.identity.dev);
    EXPECT_EQ(here.identity.ino, child.identity.ino);
    EXPECT_EQ(here.identity.mode, child.identity.mode);
    EXPECT_EQ(here.identity.nlink, child.identity.nlink);
    EXPECT_EQ(here.identity.rdev, child.identity.rdev);
    EXPECT_EQ(here.identity.mountId, child.identity.mountId);
    EXPECT_EQ(here.identity.hasMountId, child.identity.hasMountId);
    if (child.error == 0) {
      // Asked of the canonical path, so that a trailing slash or a link in c.path does not matter.
      EXPECT_EQ(mountPoint, IsMountPoint(child.canonical));
    }
  }
}

MountInfoLine Mount(const char* point, const char* type) {
  MountInfoLine line;
  line.mountPoint = point;
  line.fsType = type;
  return line;
}

TEST(PathCheckInProcess, WalksOnlyFromMountsThatAnswerWithoutAServer) {
  std::vector<MountInfoLine> mounts = {Mount("/", "ext4"), Mount("/tmp", "tmpfs"), Mount("/mnt/fuse", "fuse.sshfs"),
                                       Mount("/mnt/fuse/inner", "tmpfs"), Mount("/srv/data", "nfs4")};
  // The base is the deepest mount holding the path by whole components: /tmp/a/b starts at /tmp,
  // while /tmpfile and /mnt/fusey/x share only leading letters with a mount and start at the root.
  // A refused path has an empty base.
  const struct {
    const char* path;
    bool allowed;
    const char* base;
  } cases[] = {
      {"/tmp/a/b", true, "/tmp"},
      {"/tmp", true, "/tmp"},
      {"/tmpfile", true, "/"},
      {"/", true, "/"},
      {"/mnt/fuse/x", false, ""},
      {"/mnt/fuse", false, ""},
      {"/mnt/fuse/inner/x", false, ""},  // reached through the FUSE mount
      {"/mnt/fusey/x", true, "/"},
      {"/srv/data/x", false, ""},
      {"/tmp/a/../b", true, "/tmp"},  // the kernel refuses a crossing the text hides
  };
  for (const auto& c : cases) {
    const detail::LocalWalk walk = detail::PlanLocalWalk(mounts, c.path);
    EXPECT_EQ(walk.allowed, c.allowed) << c.path;
    EXPECT_EQ(walk.base, c.base) << c.path;
    // Holds for the refused rows too, since it depends on the mount table and not on the path.
    EXPECT_TRUE(walk.followLinks) << c.path;
  }

  // An automount point anywhere: the text must name every mount the walk
  // meets, so links and dot components are left to the child.
  mounts.push_back(Mount("/auto", "autofs"));
  // One trailing slash is accepted, but a doubled slash or a dot component is refused even under
  // /tmp, far from the automount.
  const struct {
    const char* path;
    bool allowed;
  } automounted[] = {
      {"/tmp/a/b", true}, {"/tmp/a/b/", true}, {"/tmp/./a", false}, {"/tmp//a", false},
      {"/tmp/a/..", false}, {"/auto/x", false}, {"/auto", false},
  };
  for (const auto& c : automounted) {
    const detail::LocalWalk walk = detail::PlanLocalWalk(mounts, c.path);
    EXPECT_EQ(walk.allowed, c.allowed) << c.path;
    EXPECT_FALSE(walk.followLinks) << c.path;
  }
}

}  // namespace
}  // namespace quarrow::platform
