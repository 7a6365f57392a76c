// How a holder holds and its locks: the words and texts both faces show,
// and the matching of the kernel's lock table to the holders.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/held_locks.h"
#include "engine/hold_text.h"

namespace quarrow {
namespace {

using platform::FileLock;
using platform::FileLockKind;

// Copies the views into strings, since a vector of views cannot be compared with a vector of
// strings.
std::vector<std::string> Strings(const std::vector<std::string_view>& words) { return {words.begin(), words.end()}; }

// The flags are combined in another order than the expected words, and an empty set gives no
// words.
TEST(HoldText, WordsComeInTheirFixedOrder) {
  EXPECT_EQ(Strings(HowWords(kHeldDeleted | kHeldAsCwd | kHeldByDescriptor | kHeldBySocket)),
            (std::vector<std::string>{"fd", "cwd", "socket", "deleted"}));
  EXPECT_TRUE(HowWords(0).empty());
  EXPECT_EQ(DescriptorModeWord(DescriptorMode::kReadWrite), "read-write");
  EXPECT_EQ(DescriptorModeWord(DescriptorMode::kPathOnly), "path-only");
}

TEST(HoldText, ShortAndDetailedTexts) {
  LockOwner owner;
  owner.ways = kHeldByDescriptor | kHeldByMapping | kHeldAsExe | kHeldDeleted;
  owner.mapKinds = kMappedExecutable | kMappedData;
  // The numbers go in as 5, 3, 7 and are kept sorted. Descriptor 3 is the lowest and is open for
  // writing, so the write group comes first and takes in 7, and the read group follows with 5. Had
  // the second add of 3 replaced its mode, the text would start with reading and list 3 and 5
  // there.
  AddHeldDescriptor(owner, 5, DescriptorMode::kRead);
  AddHeldDescriptor(owner, 3, DescriptorMode::kWrite);
  AddHeldDescriptor(owner, 7, DescriptorMode::kWrite);
  AddHeldDescriptor(owner, 3, DescriptorMode::kRead);  // already there: kept as it was
  // Grouped by mode in the order of the numbers.
  EXPECT_EQ(HowShortText(owner), "写 (fd 3, 7)、读 (fd 5)、映射、运行的程序、已删除");
  EXPECT_EQ(HowDetailText(owner),
            "打开的描述符: 写 (fd 3, 7)、读 (fd 5)\n内存映射: 可执行代码、数据\n运行的程序\n已删除（对象已没有名字）");
  // Without the executable link the executable mapping is a library.
  owner.ways &= ~kHeldAsExe;
  // The mapping kinds are unchanged; only the cleared flag turns the word for executable code into
  // "library".
  EXPECT_EQ(Strings(MapKindWords(owner)), (std::vector<std::string>{"library", "data"}));

  // A socket shows its descriptor number but not the read-write mode.
  LockOwner socket;
  socket.ways = kHeldBySocket;
  AddHeldDescriptor(socket, 4, DescriptorMode::kReadWrite);
  EXPECT_EQ(HowShortText(socket), "套接字 (fd 4)");
  EXPECT_EQ(HowDetailText(LockOwner{}), "");
}

TEST(HoldText, LockTexts) {
  // The fields are kind, write flag, first byte and last byte. The last byte is inclusive, so 0 to
  // 0 is a single byte, and no last byte means up to the end of the file. Only a start of 0
  // without an end reads as the whole file. The kind does not appear in the text.
  const struct {
    std::vector<HeldLock> locks;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{{LockKind::kFlock, true, 0, std::nullopt}}, "锁: 写, 整个文件"},
      {{{LockKind::kPosix, false, 0, 99}}, "锁: 读, 字节 0–99"},
      {{{LockKind::kOfd, false, 100, std::nullopt}, {LockKind::kPosix, true, 0, 0}},
       "锁: 读, 字节 100 起至末尾；写, 字节 0–0"},
  };
  for (const auto& c : cases) {
    LockOwner owner;
    owner.locks = c.locks;
    EXPECT_EQ(LockText(owner), c.text);
  }
}

// A service name alone gives no unit; the application type must say service as well.
TEST(HoldText, UnitOnlyForAService) {
  LockOwner owner;
  owner.service = "nginx";
  EXPECT_EQ(ServiceUnit(owner), "");
  owner.appType = kAppService;
  EXPECT_EQ(ServiceUnit(owner), "nginx.service");
}

class HeldLocksMatch : public ::testing::Test {
 protected:
  // The path is made from the inode, so one process with two inodes gets two records. Tests hold
  // the returned references across later calls, which requires records to keep their address while
  // the list grows.
  LockOwner& Add(uint32_t pid, uint64_t ino, std::vector<int32_t> fds = {}) {
    LockOwner* owner = FindOrAdd(owners_, pid, "/f" + std::to_string(ino));
    owner->objectDev = kDev;
    owner->objectIno = ino;
    owner->objectKnown = true;
    for (const int32_t fd : fds) AddHeldDescriptor(*owner, fd, DescriptorMode::kReadWrite);
    return *owner;
  }
  // Builds a write lock and leaves the range at its defaults; a test that needs another range
  // changes the copy.
  static FileLock Lock(FileLockKind kind, int64_t pid, uint64_t ino, bool waiting = false) {
    FileLock lock;
    lock.kind = kind;
    lock.write = true;
    lock.pid = pid;
    lock.dev = kDev;
    lock.ino = ino;
    lock.waiting = waiting;
    return lock;
  }
  void Match(const std::vector<FileLock>& table) {
    // Looking up an absent key inserts an empty optional, which means the descriptor could not be
    // read. That differs from an empty vector, which means it was read and lists no locks.
    MatchHeldLocks(owners_, table, [&](uint32_t pid, int32_t fd) { return listed_[{pid, fd}]; });
  }

  static constexpr uint64_t kDev = 0x801;
  OwnerList owners_;
  // What each descriptor lists; a descriptor missing here cannot be read.
  std::map<std::pair<uint32_t, int32_t>, std::optional<std::vector<FileLock>>> listed_;
};

TEST_F(HeldLocksMatch, ByProcessAndObject) {
  LockOwner& holder = Add(10, 1);
  LockOwner& other = Add(11, 1);
  LockOwner& otherFile = Add(10, 2);
  LockOwner unknown;  // a record without identity gets nothing
  // Process 10 holds two locks on inode 1, and they arrive in table order. The entry for process
  // 11 is only waiting, and inode 3 belongs to no record, so neither is handed out.
  Match({Lock(FileLockKind::kPosix, 10, 1), Lock(FileLockKind::kFlock, 10, 1), Lock(FileLockKind::kPosix, 11, 1, true),
         Lock(FileLockKind::kPosix, 10, 3)});
  ASSERT_EQ(holder.locks.size(), 2u);
  EXPECT_EQ(holder.locks[0].kind, LockKind::kPosix);
  EXPECT_EQ(holder.locks[1].kind, LockKind::kFlock);
  EXPECT_TRUE(other.locks.empty());  // it only waits
  EXPECT_TRUE(otherFile.locks.empty());
  EXPECT_TRUE(unknown.locks.empty());
}

TEST_F(HeldLocksMatch, OpenFileDescriptionLocksGoToEveryProcessListingThem) {
  // The process number is -1, as the kernel names no owner for such locks, so only the
  // descriptors' own lists can assign them.
  const FileLock ofd = Lock(FileLockKind::kOfd, -1, 1);
  LockOwner& parent = Add(20, 1, {3});
  // Descriptor 3 of the child has no list, yet descriptor 4 shows the lock, and one listing is
  // enough.
  LockOwner& child = Add(21, 1, {3, 4});
  LockOwner& stranger = Add(22, 1, {3});
  listed_[{20, 3}] = {ofd};
  listed_[{21, 4}] = {ofd};
  FileLock otherRange = ofd;
  // Same object and kind but another starting byte makes this a different lock, so the stranger
  // must not receive the one in the table.
  otherRange.start = 5;
  listed_[{22, 3}] = {otherRange};
  Match({ofd});
  EXPECT_EQ(parent.locks.size(), 1u);
  EXPECT_EQ(child.locks.size(), 1u);
  EXPECT_TRUE(stranger.locks.empty());
}

TEST_F(HeldLocksMatch, FlockLocksFollowTheDescriptorsBeforeTheNamedProcess) {
  // All three table entries name process 30, though it still has a claim to only two of them.
  const FileLock kept = Lock(FileLockKind::kFlock, 30, 1);
  const FileLock handedOn = Lock(FileLockKind::kFlock, 30, 2);
  const FileLock mapped = Lock(FileLockKind::kFlock, 30, 3);
  LockOwner& twoDescriptors = Add(30, 1, {3, 6});
  listed_[{30, 3}] = {kept};
  // Both descriptors list the same lock, which must still be recorded once.
  listed_[{30, 6}] = {kept};
  LockOwner& closedIt = Add(30, 2, {4});  // its other descriptor lists nothing
  // This descriptor was read and shows nothing, which overrides the table naming process 30. The
  // lock goes to process 31, whose descriptor lists it.
  listed_[{30, 4}] = std::vector<FileLock>{};
  LockOwner& heir = Add(31, 2, {4});
  listed_[{31, 4}] = {handedOn};
  LockOwner& mapping = Add(30, 3);  // no descriptor: the table's process it is
  // Its descriptor cannot be read and the table names process 30, so nothing ties the lock to this
  // record.
  LockOwner& unreadable = Add(33, 3, {7});
  Match({kept, handedOn, mapped});
  EXPECT_EQ(twoDescriptors.locks.size(), 1u);
  EXPECT_TRUE(closedIt.locks.empty());
  EXPECT_EQ(heir.locks.size(), 1u);
  EXPECT_EQ(mapping.locks.size(), 1u);
  EXPECT_TRUE(unreadable.locks.empty());
}

}  // namespace
}  // namespace quarrow
