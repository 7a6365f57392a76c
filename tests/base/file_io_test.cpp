/*
 * Exercises the file helpers against real files, pipes and descriptors: replacing a file as a
 * whole, reading with a size limit, writing to a descriptor, and owning one. The file tests work
 * in a TempDir of their own, so they don't depend on each other. Failures are compared as errno
 * values returned by the helpers, with 0 for success.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace quarrow {
namespace {

using testsupport::TempDir;

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// F_GETFD changes nothing and fails on a closed descriptor, which makes it a plain probe.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileIoTest, ReplaceFileSwapsTheContentAndLeavesNoTemporary) {
  TempDir dir;
  // The old text is longer than the new, so a leftover tail would show if the file were
  // overwritten without being cut.
  const std::string path = dir.Write("page.html", "old text that is longer");
  ASSERT_EQ(ReplaceFile(path, "new", 0644), 0);
  std::string read;
  ASSERT_EQ(ReadWholeFile(AT_FDCWD, path.c_str(), read), 0);
  EXPECT_EQ(read, "new");
  EXPECT_FALSE(Exists(path + ".new"));
}

TEST(FileIoTest, FailedReplacementKeepsTheTargetAndRemovesTheTemporary) {
  TempDir dir;
  // A non-empty directory in the target's place: the rename must fail.
  const std::string target = dir.path() + "/values";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  dir.Write("values/inside", "kept");
  EXPECT_NE(ReplaceFile(target, "bytes", 0600), 0);
  EXPECT_FALSE(Exists(target + ".new"));
  std::string read;
  // The failed replacement must also leave the directory's content alone, not just its name.
  EXPECT_EQ(ReadWholeFile(AT_FDCWD, (target + "/inside").c_str(), read), 0);
  EXPECT_EQ(read, "kept");
}

TEST(FileIoTest, ReplaceFileInAMissingFolderFails) {
  TempDir dir;
  EXPECT_EQ(ReplaceFile(dir.path() + "/missing/file", "x", 0600), ENOENT);
}

TEST(FileIoTest, ReadsReportErrnoAndHonourTheLimit) {
  TempDir dir;
  // Starts with content, to show that a failed read empties the string.
  std::string read = "stale";
  EXPECT_EQ(ReadWholeFile(AT_FDCWD, (dir.path() + "/none").c_str(), read), ENOENT);
  EXPECT_TRUE(read.empty());

  // Larger than one read step, so the limit is crossed between reads.
  const std::string big(40000, 'b');
  const OwnedFd fd(::open(dir.Write("big", big).c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.valid());
  // The limit is 39999 for 40000 bytes, one too few; the read below sets it to exactly 40000 and
  // must pass, so the limit itself is still allowed.
  EXPECT_EQ(ReadAll(fd.get(), read, big.size() - 1), EFBIG);
  // The refused read has moved the file offset, so the next one would miss the start without this.
  ASSERT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  ASSERT_EQ(ReadAll(fd.get(), read, big.size()), 0);
  EXPECT_EQ(read, big);
}

TEST(FileIoTest, WriteAllReportsTheWriteError) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const OwnedFd readEnd(pipeFds[0]);
  const OwnedFd writeEnd(pipeFds[1]);
  // The read end of a pipe is not open for writing, which gives a certain write error.
  EXPECT_EQ(WriteAll(readEnd.get(), "x"), EBADF);
  EXPECT_EQ(WriteAll(writeEnd.get(), "through"), 0);
  char buffer[16] = {};
  // "through" has 7 bytes, few enough to wait in the pipe, so one thread can write and then read.
  EXPECT_EQ(::read(readEnd.get(), buffer, sizeof buffer), 7);
}

TEST(OwnedFdTest, ClosesExactlyOnceAcrossMovesAndReleases) {
  OwnedFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // The bare number is kept to ask the system about the descriptor after its owner has changed.
  const int fd = first.get();
  ASSERT_TRUE(IsOpen(fd));
  OwnedFd second(std::move(first));
  EXPECT_FALSE(first.valid());
  OwnedFd third;
  third = std::move(second);
  EXPECT_TRUE(IsOpen(fd));
  third.reset();
  EXPECT_FALSE(IsOpen(fd));

  const int kept = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  {
    OwnedFd owner(kept);
    EXPECT_EQ(owner.release(), kept);
  }
  // The owner's destructor has run by now; a released descriptor must outlive it, and closing it
  // is left to the test.
  EXPECT_TRUE(IsOpen(kept));
  ::close(kept);
}

}  // namespace
}  // namespace quarrow
