/*
 * Finds, appends and merges holder records, and implements the descriptor list inside them.
 * Lookups by pid and path scan the slots, and a miss goes through AppendRecord, which handles
 * growth and memory shortage; MergeOwners uses the same lookup to fold one list into another. In
 * the descriptor list, capacity_ tells which union member is live: the single descriptor at 1, the
 * heap array above that. Code touching the storage must test it first and change it together with
 * the storage.
 */
#include "engine/owner_model.h"

#include <algorithm>
#include <new>

namespace quarrow {

namespace {

using Slots = std::vector<std::unique_ptr<LockOwner>>;

// Empty slots and records without a file are passed over. The pointer returned is to the record,
// not to its slot, so it survives growth of the slot array.
LockOwner* FindRecord(Slots& items, uint32_t pid, std::string_view file) {
  for (auto& item : items) {
    if (item && item->pid == pid && item->file && SamePath(*item->file, file)) return item.get();
  }
  return nullptr;
}

// Appends a record of pid and file (none, or a non-empty path).
LockOwner* AppendRecord(Slots& items, int32_t& capacity, uint32_t pid, const SharedText& file) {
  const auto count = static_cast<int32_t>(items.size());
  if (count + 1 > capacity) {
    int32_t grown = capacity <= 0 ? 8 : capacity * 2;
    // Slots can also be added through items(), which leaves capacity alone. With 20 slots and a
    // capacity of 8, doubling gives 16, too few for the next record, so 21 is used.
    if (grown < count + 1) grown = count + 1;
    try {
      items.reserve(static_cast<std::size_t>(grown));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    // Updated only after reserve succeeded, so a failed growth leaves the list and its reported
    // capacity as they were.
    capacity = grown;
  }
  auto record = std::unique_ptr<LockOwner>(new (std::nothrow) LockOwner{});
  if (!record) return nullptr;
  record->pid = pid;
  record->file = file;
  items.push_back(std::move(record));  // capacity reserved above: no throw
  return items.back().get();
}

}  // namespace

LockOwner* FindOrAddShared(OwnerList& list, uint32_t pid, const SharedText& file) {
  // An empty path is stored as none, which is what makes FindRecord skip the record later.
  if (!file || file->empty()) return AppendRecord(list.items_, list.capacity_, pid, SharedText());
  if (LockOwner* found = FindRecord(list.items_, pid, *file)) return found;
  return AppendRecord(list.items_, list.capacity_, pid, file);
}

LockOwner* FindOrAdd(OwnerList& list, uint32_t pid, const std::string* file) {
  if (file == nullptr || file->empty()) return AppendRecord(list.items_, list.capacity_, pid, SharedText());
  if (LockOwner* found = FindRecord(list.items_, pid, *file)) return found;
  SharedText copy;
  try {
    copy = SharedText(*file);
  } catch (const std::bad_alloc&) {
    // out of memory: the holder is still listed, without its path
  }
  return AppendRecord(list.items_, list.capacity_, pid, copy);
}

// An empty slot within the range gives nullptr as well, so a null result does not prove that the
// index is out of range.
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
    LockOwner* d = FindOrAddShared(dest, s.pid, s.file);
    // Out of memory: this record is left out and the merge goes on with the next.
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
    // A descriptor already in dest keeps its mode: 3 for writing in dest, merged with 3 and 5 for
    // reading, gives 3 for writing and 5 for reading.
    for (const HeldDescriptor& held : s.descriptors) AddHeldDescriptor(*d, held.fd, held.mode);
    for (const HeldLock& lock : s.locks) AddHeldLock(*d, lock);
    // The two numbers and the flag move together, so an identity is never put together from two
    // records.
    if (!d->objectKnown && s.objectKnown) {
      d->objectDev = s.objectDev;
      d->objectIno = s.objectIno;
      d->objectKnown = true;
    }
  }
}

// The array is sized to the content, not to the source's capacity: three descriptors kept in an
// array of 4 are copied to an array of 3.
HeldDescriptorList::HeldDescriptorList(const HeldDescriptorList& other) {
  if (other.size_ > 1) {
    many_ = new HeldDescriptor[other.size_];
    capacity_ = other.size_;
  }
  std::copy(other.begin(), other.end(), capacity_ > 1 ? many_ : &one_);
  size_ = other.size_;
}

HeldDescriptorList::HeldDescriptorList(HeldDescriptorList&& other) noexcept
    : size_(other.size_), capacity_(other.capacity_) {
  if (capacity_ > 1) many_ = other.many_;
  else one_ = other.one_;
  // The source goes back to the inline state; otherwise both destructors would delete the same
  // array.
  other.size_ = 0;
  other.capacity_ = 1;
  other.one_ = HeldDescriptor{};
}

// The argument is a copy made before the body runs, so running out of memory leaves this list
// unchanged, and assigning a list to itself works.
HeldDescriptorList& HeldDescriptorList::operator=(HeldDescriptorList other) noexcept {
  this->~HeldDescriptorList();
  new (this) HeldDescriptorList(std::move(other));
  return *this;
}

HeldDescriptorList::~HeldDescriptorList() {
  if (capacity_ > 1) delete[] many_;
}

void HeldDescriptorList::Insert(std::size_t at, HeldDescriptor held) {
  if (size_ == capacity_) {
    const uint32_t grown = capacity_ * 2;
    auto* bigger = new HeldDescriptor[grown];
    // The old items must be copied before many_ is set: at the first growth one_ shares its bytes
    // with many_. An allocation failure above throws before anything has changed.
    std::copy(begin(), end(), bigger);
    if (capacity_ > 1) delete[] many_;
    many_ = bigger;
    capacity_ = grown;
  }
  HeldDescriptor* items = capacity_ > 1 ? many_ : &one_;
  // Source and target overlap, so the copy runs from the back. Inserting at 1 among 3 items moves
  // items 1 and 2 to 2 and 3; the growth above made room for the last.
  std::copy_backward(items + at, items + size_, items + size_ + 1);
  items[at] = held;
  ++size_;
}

void AddHeldDescriptor(LockOwner& owner, int32_t fd, DescriptorMode mode) {
  auto& list = owner.descriptors;
  // The binary search relies on ascending numbers, and inserting at its result keeps them so: 5
  // added to 3 and 7 goes in at position 1.
  const auto at = std::lower_bound(list.begin(), list.end(), fd,
                                   [](const HeldDescriptor& held, int32_t number) { return held.fd < number; });
  if (at == list.end() || at->fd != fd) list.Insert(static_cast<std::size_t>(at - list.begin()), HeldDescriptor{fd, mode});
}

void AddHeldLock(LockOwner& owner, const HeldLock& lock) {
  if (std::find(owner.locks.begin(), owner.locks.end(), lock) == owner.locks.end()) owner.locks.push_back(lock);
}

void SetOwnerExe(LockOwner& owner, const char* path) {
  owner.exe.reset();
  if (path != nullptr && path[0] != '\0') owner.exe = path;
}

}  // namespace quarrow
