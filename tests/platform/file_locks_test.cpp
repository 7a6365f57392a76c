// The lock table parser on the kernel's line forms, and the readers against
// a real process holding locks.
#include "platform/file_locks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <string>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace quarrow::platform {
namespace {

using testsupport::HeldProcess;
using testsupport::TempDir;

// Each row pairs a line with the lock it must yield. Device numbers are read as hexadecimal, so
// 00:1a becomes makedev(0, 0x1a), and an end of EOF becomes an empty optional. The arrow after the
// number sets the second flag of the lock. A lease, an unlock entry, a device without an inode, a
// missing end and a missing leading number are all refused.
TEST(FileLockLine, ParsesTheKernelForms) {
  const struct {
    const char* line;
    bool parses;
    FileLock lock;
  } cases[] = {
      {"1: POSIX  ADVISORY  WRITE 4242 08:01:131090 0 EOF", true,
       {FileLockKind::kPosix, true, false, 4242, makedev(8, 1), 131090, 0, std::nullopt}},
      {"2: FLOCK  ADVISORY  READ  77 00:1a:9 0 EOF", true,
       {FileLockKind::kFlock, false, false, 77, makedev(0, 0x1a), 9, 0, std::nullopt}},
      {"3: OFDLCK ADVISORY  READ  -1 fd:03:55 100 199", true,
       {FileLockKind::kOfd, false, false, -1, makedev(0xfd, 3), 55, 100, 199}},
      {"3: -> POSIX  ADVISORY  WRITE 9 08:01:5 0 EOF", true,
       {FileLockKind::kPosix, true, true, 9, makedev(8, 1), 5, 0, std::nullopt}},
      // fdinfo writes the same after "lock:" and a tab.
      {"\t1: FLOCK  ADVISORY  WRITE 12 00:2f:3 0 EOF", true,
       {FileLockKind::kFlock, true, false, 12, makedev(0, 0x2f), 3, 0, std::nullopt}},
      {"4: LEASE  ACTIVE    READ  12 08:01:5 0 EOF", false, {}},
      {"5: POSIX  ADVISORY  UNLCK 12 08:01:5 0 EOF", false, {}},
      {"6: POSIX  ADVISORY  WRITE 12 08:01 0 EOF", false, {}},
      {"7: POSIX  ADVISORY  WRITE 12 08:01:5 0", false, {}},
      {"POSIX  ADVISORY  WRITE 12 08:01:5 0 EOF", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    FileLock lock;
    // The return value is checked for each row, but the lock is compared only after a successful
    // parse, so what a refused line leaves in it is not pinned down.
    EXPECT_EQ(ParseFileLockLine(c.line, lock), c.parses) << c.line;
    if (c.parses) {
      EXPECT_EQ(lock, c.lock) << c.line;
    }
  }
}

TEST(FileLockReaders, SeeTheLocksOfARealProcess) {
  TempDir dir;
  const std::string flocked = dir.Write("flocked", "data");
  const std::string ofd = dir.Write("ofd", "data");
  HeldProcess holder({QUARROW_HOLDER, "--flock", flocked, "--ofd-lock", ofd});
  // The holder must be ready before the table is read, because the table is a single snapshot and
  // a lock taken later would be absent from it.
  ASSERT_TRUE(holder.ready()) << holder.error();
  struct stat flockedStat {}, ofdStat {};
  ASSERT_EQ(stat(flocked.c_str(), &flockedStat), 0);
  ASSERT_EQ(stat(ofd.c_str(), &ofdStat), 0);

  std::vector<FileLock> table;
  ASSERT_EQ(ReadFileLocks(table), 0);
  // Both device and inode must match, since inode numbers are unique only within one file system
  // and the table covers other processes' locks too.
  const auto onFile = [&](const struct stat& st) {
    return std::find_if(table.begin(), table.end(),
                        [&](const FileLock& l) { return l.dev == st.st_dev && l.ino == st.st_ino; });
  };
  const auto flock = onFile(flockedStat);
  ASSERT_NE(flock, table.end());
  EXPECT_EQ(flock->kind, FileLockKind::kFlock);
  EXPECT_TRUE(flock->write);
  EXPECT_EQ(flock->pid, holder.pid());
  const auto description = onFile(ofdStat);
  ASSERT_NE(description, table.end());
  // The owner is not compared here: the kernel lists -1 as the pid of an OFD lock, as in the
  // parser rows above.
  EXPECT_EQ(description->kind, FileLockKind::kOfd);
  EXPECT_EQ(description->start, 100u);
  EXPECT_FALSE(description->end);

  // The descriptor that took the OFD lock lists it; the first one does not.
  std::vector<FileLock> listed;
  bool found = false;
  // Descriptors 0 to 2 are the standard streams, so the search starts at 3. Numbers that cannot be
  // read are skipped, and the loop stops at the first descriptor listing exactly one lock, of the
  // OFD kind and on the right inode.
  for (int fd = 3; fd < 16 && !found; ++fd) {
    if (ReadDescriptorLocks(static_cast<uint32_t>(holder.pid()), fd, listed) != 0) continue;
    found = listed.size() == 1 && listed[0].kind == FileLockKind::kOfd && listed[0].ino == ofdStat.st_ino;
  }
  EXPECT_TRUE(found);
  EXPECT_NE(ReadDescriptorLocks(static_cast<uint32_t>(holder.pid()), 999, listed), 0);
}

}  // namespace
}  // namespace quarrow::platform
