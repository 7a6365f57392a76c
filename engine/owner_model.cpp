#include "engine/owner_model.h"

#include <algorithm>
#include <new>

namespace quarrow {

LockOwner* FindOrAdd(OwnerList& list, uint32_t pid, const std::string* file) {
  const bool hasFile = file != nullptr && !file->empty();
  if (hasFile) {
    for (auto& item : list.items_) {
      if (item && item->pid == pid && item->file && SamePath(*item->file, *file)) return item.get();
    }
  }
  const int32_t count = list.count();
  if (count + 1 > list.capacity_) {
    int32_t grown = list.capacity_ <= 0 ? 8 : list.capacity_ * 2;
    if (grown < count + 1) grown = count + 1;
    try {
      list.items_.reserve(static_cast<std::size_t>(grown));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    list.capacity_ = grown;
  }
  auto record = std::unique_ptr<LockOwner>(new (std::nothrow) LockOwner{});
  if (!record) return nullptr;
  record->pid = pid;
  if (hasFile) {
    try {
      record->file = *file;
    } catch (const std::bad_alloc&) {
      record->file.reset();  // out of memory: the holder is still listed, without its path
    }
  }
  list.items_.push_back(std::move(record));  // capacity reserved above: no throw
  return list.items_.back().get();
}

LockOwner* OwnerAt(OwnerList& list, int32_t index) {
  if (index < 0 || index >= list.count()) return nullptr;
  return list.items()[static_cast<std::size_t>(index)].get();
}

const LockOwner* OwnerAt(const OwnerList& list, int32_t index) {
  if (index < 0 || index >= list.count()) return nullptr;
  return list.items()[static_cast<std::size_t>(index)].get();
}

void ClearOwners(OwnerList& list) { list.items().clear(); }

void ReleaseOwners(OwnerList& list) {
  list.items_.clear();
  list.items_.shrink_to_fit();
  list.capacity_ = 0;
}

void MergeOwners(OwnerList& dest, const OwnerList& src) {
  for (const auto& sp : src.items()) {
    if (!sp) continue;
    const LockOwner& s = *sp;
    LockOwner* d = FindOrAdd(dest, s.pid, s.file ? &*s.file : nullptr);
    if (!d) continue;
    d->sources |= s.sources;
    if (s.handleCount > 0) d->handleCount += s.handleCount;
    if (d->name.empty()) d->name = s.name;
    if (!d->exe && s.exe) d->exe = s.exe;
    if (d->service.empty()) d->service = s.service;
    if (d->startTime == 0) d->startTime = s.startTime;
    if (d->appType == 0) d->appType = s.appType;
    if (!d->restartable) d->restartable = s.restartable;
    if (d->handleType.empty()) d->handleType = s.handleType;
    if (d->access.empty()) d->access = s.access;
    d->ways |= s.ways;
    d->mapKinds |= s.mapKinds;
    for (const HeldDescriptor& held : s.descriptors) AddHeldDescriptor(*d, held.fd, held.mode);
    for (const HeldLock& lock : s.locks) AddHeldLock(*d, lock);
    if (!d->objectKnown && s.objectKnown) {
      d->objectDev = s.objectDev;
      d->objectIno = s.objectIno;
      d->objectKnown = true;
    }
  }
}

void AddHeldDescriptor(LockOwner& owner, int32_t fd, DescriptorMode mode) {
  auto& list = owner.descriptors;
  const auto at = std::lower_bound(list.begin(), list.end(), fd,
                                   [](const HeldDescriptor& held, int32_t number) { return held.fd < number; });
  if (at == list.end() || at->fd != fd) list.insert(at, HeldDescriptor{fd, mode});
}

void AddHeldLock(LockOwner& owner, const HeldLock& lock) {
  if (std::find(owner.locks.begin(), owner.locks.end(), lock) == owner.locks.end()) owner.locks.push_back(lock);
}

void SetOwnerExe(LockOwner& owner, const char* path) {
  owner.exe.reset();
  if (path != nullptr && path[0] != '\0') owner.exe = std::string(path);
}

}  // namespace quarrow
