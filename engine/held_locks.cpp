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

bool SameLock(const platform::FileLock& a, const platform::FileLock& b) {
  return a.kind == b.kind && a.write == b.write && a.dev == b.dev && a.ino == b.ino && a.start == b.start &&
         a.end == b.end;
}

bool LessByObject(const platform::FileLock& a, const platform::FileLock& b) {
  return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
}

// Whether one of the owner's descriptors lists lock.
bool DescriptorHolds(const LockOwner& owner, const platform::FileLock& lock, const DescriptorLocks& descriptorLocks) {
  for (const HeldDescriptor& held : owner.descriptors) {
    for (const platform::FileLock& listed : descriptorLocks(owner.pid, held.fd)) {
      if (SameLock(listed, lock)) return true;
    }
  }
  return false;
}

}  // namespace

void MatchHeldLocks(OwnerList& owners, const std::vector<platform::FileLock>& table,
                    const DescriptorLocks& descriptorLocks) {
  std::vector<platform::FileLock> held;
  for (const platform::FileLock& lock : table) {
    if (!lock.waiting) held.push_back(lock);
  }
  if (held.empty()) return;
  std::stable_sort(held.begin(), held.end(), LessByObject);
  for (auto& owner : owners.items()) {
    if (!owner || !owner->objectKnown) continue;
    platform::FileLock key;
    key.dev = owner->objectDev;
    key.ino = owner->objectIno;
    const auto [first, last] = std::equal_range(held.begin(), held.end(), key, LessByObject);
    for (auto it = first; it != last; ++it) {
      const bool byPid = it->pid == static_cast<int64_t>(owner->pid);
      const bool byDescription = it->kind == platform::FileLockKind::kOfd && !byPid &&
                                 DescriptorHolds(*owner, *it, descriptorLocks);
      if (byPid || byDescription) AddHeldLock(*owner, HeldFrom(*it));
    }
  }
}

void AttachHeldLocks(OwnerList& owners) {
  if (owners.count() == 0) return;
  std::vector<platform::FileLock> table;
  if (platform::ReadFileLocks(table) != 0) return;  // no lock table: no locks shown
  MatchHeldLocks(owners, table, [](uint32_t pid, int32_t fd) {
    std::vector<platform::FileLock> listed;
    platform::ReadDescriptorLocks(pid, fd, listed);
    return listed;
  });
}

}  // namespace quarrow
