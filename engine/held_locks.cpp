/*
 * Joins the kernel's lock table to the holder records by device and inode. Waiting entries are
 * dropped and the rest sorted once, so each record finds the locks on its object by binary search.
 * POSIX locks are settled by pid alone; for the other kinds the record's descriptors are read, at
 * most once per record, and what they list decides. AttachHeldLocks only supplies the reader that
 * asks the platform.
 */
#include "engine/held_locks.h"

#include <algorithm>

namespace quarrow {

namespace {

LockKind KindOf(platform::FileLockKind kind) {
  switch (kind) {
    case platform::FileLockKind::kFlock: return LockKind::kFlock;
    case platform::FileLockKind::kOfd: return LockKind::kOfd;
    case platform::FileLockKind::kPosix: break;
  }
  return LockKind::kPosix;
}

HeldLock HeldFrom(const platform::FileLock& lock) { return HeldLock{KindOf(lock.kind), lock.write, lock.start, lock.end}; }

// fdinfo names the same process as the table: the one that took the lock,
// which may have ended since.
bool SameLock(const platform::FileLock& a, const platform::FileLock& b) {
  // The waiting flag is not compared: the table entries that get here have already been filtered
  // to those that do not wait.
  return a.kind == b.kind && a.write == b.write && a.pid == b.pid && a.dev == b.dev && a.ino == b.ino &&
         a.start == b.start && a.end == b.end;
}

bool LessByObject(const platform::FileLock& a, const platform::FileLock& b) {
  return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
}

bool OfDescription(const platform::FileLock& lock) { return lock.kind != platform::FileLockKind::kPosix; }

// What the descriptors of one holder list, read once for all locks on its
// object.
struct ListedLocks {
  bool anyRead = false;
  std::vector<platform::FileLock> locks;
};

ListedLocks ReadListed(const LockOwner& owner, const DescriptorLocks& descriptorLocks) {
  ListedLocks listed;
  for (const HeldDescriptor& held : owner.descriptors) {
    std::optional<std::vector<platform::FileLock>> locks = descriptorLocks(owner.pid, held.fd);
    if (!locks) continue;
    // Set even when the descriptor lists no lock: a list that was read and is empty is an answer,
    // and must keep MatchHeldLocks from falling back to the pid.
    listed.anyRead = true;
    listed.locks.insert(listed.locks.end(), locks->begin(), locks->end());
  }
  return listed;
}

bool Lists(const ListedLocks& listed, const platform::FileLock& lock) {
  return std::any_of(listed.locks.begin(), listed.locks.end(),
                     [&](const platform::FileLock& one) { return SameLock(one, lock); });
}

}  // namespace

void MatchHeldLocks(OwnerList& owners, const std::vector<platform::FileLock>& table,
                    const DescriptorLocks& descriptorLocks) {
  std::vector<platform::FileLock> held;
  for (const platform::FileLock& lock : table) {
    if (!lock.waiting) held.push_back(lock);
  }
  if (held.empty()) return;
  // The search below needs this same ordering. Being stable, the sort leaves the locks of one
  // object in table order, which is the order they are added to a record.
  std::stable_sort(held.begin(), held.end(), LessByObject);
  for (auto& owner : owners.items()) {
    if (!owner || !owner->objectKnown) continue;
    platform::FileLock key;
    key.dev = owner->objectDev;
    key.ino = owner->objectIno;
    const auto [first, last] = std::equal_range(held.begin(), held.end(), key, LessByObject);
    std::optional<ListedLocks> listed;
    // Filled whenever the range has a lock that is not POSIX, so the loop below never dereferences
    // an empty optional. Objects with POSIX locks only cost no descriptor reads.
    if (std::any_of(first, last, OfDescription)) listed = ReadListed(*owner, descriptorLocks);
    for (auto it = first; it != last; ++it) {
      const bool byPid = it->pid == static_cast<int64_t>(owner->pid);
      // Example: pid 10 takes a FLOCK and pid 11 shares the description. The table names 10, but
      // 11 gets the lock too when its descriptor lists that entry.
      const bool holds = !OfDescription(*it) ? byPid : (listed->anyRead ? Lists(*listed, *it) : byPid);
      if (holds) AddHeldLock(*owner, HeldFrom(*it));
    }
  }
}

void AttachHeldLocks(OwnerList& owners, const std::vector<platform::FileLock>& table) {
  if (owners.count() == 0) return;
  MatchHeldLocks(owners, table, [](uint32_t pid, int32_t fd) -> std::optional<std::vector<platform::FileLock>> {
    std::vector<platform::FileLock> listed;
    // A failed read gives no list rather than an empty one, because ReadListed treats the two
    // differently.
    if (platform::ReadDescriptorLocks(pid, fd, listed) != 0) return std::nullopt;
    return listed;
  });
}

}  // namespace quarrow
