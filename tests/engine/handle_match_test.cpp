// Matching descriptors against targets, on identities made up here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/handle_match.h"

namespace quarrow {
namespace {

using platform::FileIdentity;
using platform::MountEntry;

// The comparison goes by whole path components. "/a/bc" begins with the text "/a/b", but the next
// character is "c" and not a slash, so it lies beside that directory. A trailing slash on the
// directory changes nothing, a path counts as being at itself, the root holds every absolute path,
// and an empty directory name holds none.
TEST(HandleMatch, PathIsAtOrBelow) {
  struct Case {
    const char* path;
    const char* dir;
    bool expected;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b/x.txt", "/a/b", true},
      {"/a/b/x.txt", "/a/b/", true},
      {"/a/b", "/a/b/", true},
      {"/a/b/c/d", "/a/b", true},
      {"/a/bc", "/a/b", false},
      {"/a/bc", "/a/b/", false},
      {"/a", "/a/b", false},
      {"/A/b/x", "/a/b", false},  // case-sensitive
      {"/anything", "/", true},
      {"/a/b", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PathIsAtOrBelow(c.path, c.dir), c.expected) << c.path << " below " << c.dir;
}

// The link text alone cannot tell a deleted file from a live one whose real name ends in "
// (deleted)", so the caller's flag decides whether the suffix goes.
TEST(HandleMatch, DeletedSuffixIsDroppedOnlyForDeletedObjects) {
  EXPECT_EQ(FinalPathFromLink("/d/x.txt (deleted)", true), "/d/x.txt");
  EXPECT_EQ(FinalPathFromLink("/d/x.txt (deleted)", false), "/d/x.txt (deleted)");
  EXPECT_EQ(FinalPathFromLink("/d/x.txt", true), "/d/x.txt");
  // Here the suffix is the whole text. Cutting it would leave an empty path, so it stays even for
  // a deleted object.
  EXPECT_EQ(FinalPathFromLink(" (deleted)", true), " (deleted)");
}

TEST(HandleMatch, AccessMaskAndTypeName) {
  struct Case {
    uint32_t flags;
    uint32_t mask;
  };
  // The expected masks use 0x1 for reading, 0x2 for writing and 0x4 for appending, so O_RDWR with
  // O_APPEND gives 0x1 + 0x2 + 0x4 = 0x7. O_RDONLY is zero on Linux, which means the access mode
  // has to be compared as a value and cannot be tested as a bit. O_PATH rows carry that same zero
  // mode yet must give no access, so O_PATH has to be recognised before the mode is read.
  const Case cases[] = {
      {O_RDONLY, 0x1},
      {O_WRONLY, 0x2},
      {O_RDWR, 0x3},
      {O_WRONLY | O_APPEND, 0x6},
      {O_RDWR | O_APPEND | O_CLOEXEC | O_LARGEFILE, 0x7},
      {O_PATH | O_CLOEXEC, 0},
      {O_PATH | O_DIRECTORY, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AccessMaskFromOpenFlags(c.flags), c.mask) << std::oct << c.flags;

  // Only the file type bits of the mode choose the name; the permission bits vary from line to
  // line without effect. Block and character devices share one word, and a mode without type bits
  // gives an empty name.
  EXPECT_EQ(HandleTypeName(S_IFREG | 0644), "File");
  EXPECT_EQ(HandleTypeName(S_IFDIR | 0755), "Directory");
  EXPECT_EQ(HandleTypeName(S_IFBLK | 0660), "Device");
  EXPECT_EQ(HandleTypeName(S_IFCHR | 0666), "Device");
  EXPECT_EQ(HandleTypeName(S_IFIFO | 0600), "FIFO");
  EXPECT_EQ(HandleTypeName(0600), "");
  EXPECT_FALSE(IsDiskObject(S_IFCHR | 0666));
  EXPECT_FALSE(IsDiskObject(S_IFIFO | 0600));
  EXPECT_FALSE(IsDiskObject(S_IFSOCK | 0777));
  EXPECT_FALSE(IsDiskObject(0600));  // anonymous inodes carry no type
}

// Gives a regular file with one name and a reported mount id unless the caller says otherwise.
// Both defaults matter, because link count and mount id steer how the path is read and compared.
FileIdentity Id(uint64_t dev, uint64_t ino, uint64_t mountId, uint32_t mode = S_IFREG | 0644) {
  FileIdentity id;
  id.dev = dev;
  id.ino = ino;
  id.mode = mode;
  id.nlink = 1;
  id.mountId = mountId;
  id.hasMountId = true;
  return id;
}

// Works on its own copy, so the identity passed in keeps its mount id. The id is zeroed along with
// the flag, as for a mount that was not reported.
FileIdentity WithoutMountId(FileIdentity id) {
  id.hasMountId = false;
  id.mountId = 0;
  return id;
}

// The mount table: / (id 1, dev 10), /data/vol (id 2, dev 20) below the
// directory /data (which lives on /), and /other (id 3, dev 30).
const std::vector<MountEntry> kMounts = {{1, 10, "/"}, {2, 20, "/data/vol"}, {3, 30, "/other"}};

// Stands in for reading a descriptor's link and counts the readings. An empty path plays an
// unreadable link and yields null. The returned pointer refers to the member, so the source has to
// outlive the match.
struct PathSource {
  std::string path;
  int calls = 0;
  const std::string* operator()() {
    ++calls;
    return path.empty() ? nullptr : &path;
  }
};

// The lambda holds the source by reference, so readings are counted on the caller's object and not
// on a copy. The result is the index of the matching target, or -1.
int Match(const std::vector<TargetMatcher>& targets, const FileIdentity& fd, PathSource& source) {
  return MatchDescriptor(targets, fd, [&] { return source(); });
}

// Only objects with a single name may share one reading of their path.
TEST(HandleMatch, FinalPathIsSharedOnlyForSingleNameObjects) {
  struct Case {
    const char* label;
    uint32_t mode;
    uint32_t nlink;
    bool hasMountId;
    bool expected;
  };
  // A second hard link means two descriptors on one inode may have been opened under different
  // names, so one reading cannot speak for both. A link count of 0 leaves no name at all. The
  // directory's count of 5 is no obstacle, since a directory's links are its own entries and its
  // subdirectories' "..", not further names.
  const Case cases[] = {
      {"directory", S_IFDIR | 0755, 5, true, true},
      {"file with one name", S_IFREG | 0644, 1, true, true},
      {"hard-linked file", S_IFREG | 0644, 2, true, false},
      {"deleted file", S_IFREG | 0644, 0, true, false},
      {"mount not reported", S_IFREG | 0644, 1, false, false},
      {"block device", S_IFBLK | 0600, 1, true, false},
  };
  for (const auto& c : cases) {
    FileIdentity id;
    id.mode = c.mode;
    id.nlink = c.nlink;
    id.hasMountId = c.hasMountId;
    id.mountId = c.hasMountId ? 42 : 0;
    EXPECT_EQ(FinalPathIsShared(id), c.expected) << c.label;
  }
}

TEST(HandleMatch, FileTargetMatchesByIdentityWithoutReadingThePath) {
  const FileIdentity target = Id(10, 100, 1);
  const std::vector<TargetMatcher> targets = {PrepareTarget({"/data/f.txt", kTargetFile}, &target, kMounts)};

  // The path deliberately disagrees with the target's, so a match can come only from device and
  // inode.
  PathSource elsewhere{"/somewhere/else/hardlink.txt"};
  EXPECT_EQ(Match(targets, Id(10, 100, 1), elsewhere), 0);  // a hard link is the same file
  EXPECT_EQ(Match(targets, Id(10, 101, 1), elsewhere), -1);
  EXPECT_EQ(Match(targets, Id(11, 100, 1), elsewhere), -1);  // same inode number, other device
  EXPECT_EQ(elsewhere.calls, 0);
}

TEST(HandleMatch, VolumeTargetComparesMountIdsAndFallsBackToTheDevice) {
  const FileIdentity mountRoot = Id(20, 2, 2, S_IFDIR | 0755);
  // The target is the mount with id 2 on device 20. The descriptors below use inodes other than
  // the root's 2, because any object on the mount counts.
  const std::vector<TargetMatcher> targets = {PrepareTarget({"/data/vol", kTargetVolume}, &mountRoot, kMounts)};
  PathSource none;

  EXPECT_EQ(Match(targets, Id(20, 555, 2), none), 0);
  // The same file system bind-mounted elsewhere is another mount: it does
  // not keep this one busy.
  EXPECT_EQ(Match(targets, Id(20, 555, 7), none), -1);
  EXPECT_EQ(Match(targets, Id(10, 555, 1), none), -1);
  // A kernel without mount ids: the device decides.
  EXPECT_EQ(Match(targets, WithoutMountId(Id(20, 555, 0)), none), 0);
  EXPECT_EQ(Match(targets, WithoutMountId(Id(10, 555, 0)), none), -1);
  // A device node or FIFO on the mount keeps it busy too; an anonymous
  // inode has no type and is nowhere.
  EXPECT_EQ(Match(targets, Id(20, 556, 2, S_IFCHR | 0666), none), 0);
  EXPECT_EQ(Match(targets, Id(20, 557, 2, S_IFIFO | 0600), none), 0);
  EXPECT_EQ(Match(targets, Id(20, 558, 2, 0600), none), -1);
  EXPECT_EQ(none.calls, 0);
}

TEST(HandleMatch, DirectoryTargetReadsPathsOnlyOnMountsThatCanLieBelowIt) {
  const FileIdentity dir = Id(10, 50, 1, S_IFDIR | 0755);
  // The directory lives on mount 1, and mount 2 at /data/vol hangs below it, so descriptors on
  // either need their path read. Mount 3 at /other cannot hold anything below /data and is ruled
  // out from the table alone.
  const std::vector<TargetMatcher> targets = {PrepareTarget({"/data", kTargetDirectory}, &dir, kMounts)};

  struct Case {
    FileIdentity fd;
    std::string path;
    int expected;
    int pathReads;
  };
  // /dataOld/x.txt sits on mount 1, so it costs one reading before the comparison rejects it. In
  // the last two rows the device replaces the missing mount id: 20 leads to /data/vol and a
  // reading, 30 leads to /other and none.
  const Case cases[] = {
      {Id(10, 60, 1), "/data/x.txt", 0, 1},
      {Id(10, 50, 1, S_IFDIR | 0755), "/data", 0, 1},
      {Id(10, 61, 1), "/dataOld/x.txt", -1, 1},
      {Id(20, 62, 2), "/data/vol/deep/y.txt", 0, 1},  // on the mount inside the directory
      {Id(30, 63, 3), "/other/z.txt", -1, 0},         // another mount: no readlink at all
      {Id(10, 64, 1), "", -1, 1},                     // path unreadable
      {WithoutMountId(Id(20, 65, 0)), "/data/vol/w", 0, 1},
      {WithoutMountId(Id(30, 66, 0)), "/other/w", -1, 0},
  };
  for (const Case& c : cases) {
    // A fresh source for each row starts the count at zero.
    PathSource source{c.path};
    EXPECT_EQ(Match(targets, c.fd, source), c.expected) << c.path;
    EXPECT_EQ(source.calls, c.pathReads) << c.path;
  }
}

TEST(HandleMatch, FirstMatchingTargetWinsAndUnreadableTargetsMatchNothing) {
  const FileIdentity file = Id(10, 60, 1);
  const FileIdentity dir = Id(10, 50, 1, S_IFDIR | 0755);
  // A null identity stands for a target that could not be looked up. It keeps its place in the
  // list, so the indexes of later targets do not shift.
  const std::vector<TargetMatcher> targets = {
      PrepareTarget({"/gone", kTargetFile}, nullptr, kMounts),
      PrepareTarget({"/data", kTargetDirectory}, &dir, kMounts),
      PrepareTarget({"/data/x.txt", kTargetFile}, &file, kMounts),
  };
  PathSource source{"/data/x.txt"};
  // Targets 1 and 2 both fit this file, one by path and one by identity; the lower index is
  // returned.
  EXPECT_EQ(Match(targets, Id(10, 60, 1), source), 1);
  // An all-zero identity would equal a target whose fields were merely left at zero, so this
  // catches an unreadable target that is compared anyway.
  EXPECT_EQ(Match(targets, Id(0, 0, 0), source), -1);  // the unreadable target stays silent
}

}  // namespace
}  // namespace quarrow
