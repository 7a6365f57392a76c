// The holder record, the list that owns the records of one query, and the
// per-query control and statistics records shared by the whole engine and
// both faces.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/owner_codes.h"
#include "engine/query_progress.h"
#include "engine/shared_text.h"

namespace quarrow {

// Views that found an owner (bits of LockOwner::sources).
inline constexpr uint32_t kSourceRestartManager = 1;
inline constexpr uint32_t kSourceHandleView = 2;

// How a holder holds its object (bits of LockOwner::ways), in the order
// the reports list them.
inline constexpr uint32_t kHeldByDescriptor = 1;
inline constexpr uint32_t kHeldByMapping = 2;
inline constexpr uint32_t kHeldAsCwd = 4;
inline constexpr uint32_t kHeldAsRoot = 8;
inline constexpr uint32_t kHeldAsExe = 16;
inline constexpr uint32_t kHeldBySocket = 32;
inline constexpr uint32_t kHeldDeleted = 64;  // the object has no name left

// Kinds of mapping (bits of LockOwner::mapKinds). An executable mapping of
// the process's own executable is its code, of any other file a library.
inline constexpr uint32_t kMappedExecutable = 1;
inline constexpr uint32_t kMappedData = 2;

enum class DescriptorMode : uint8_t { kRead, kWrite, kReadWrite, kAppend, kPathOnly };

struct HeldDescriptor {
  int32_t fd = 0;
  DescriptorMode mode = DescriptorMode::kRead;
  bool operator==(const HeldDescriptor&) const = default;
};

// The descriptors of a record, in the order they were put. Most records
// hold their object through one descriptor, which is kept in the list
// itself; more are kept beside it.
class HeldDescriptorList {
 public:
  HeldDescriptorList() noexcept {}
  HeldDescriptorList(const HeldDescriptorList& other);
  HeldDescriptorList(HeldDescriptorList&& other) noexcept;
  HeldDescriptorList& operator=(HeldDescriptorList other) noexcept;
  ~HeldDescriptorList();

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const HeldDescriptor* begin() const noexcept { return capacity_ > 1 ? many_ : &one_; }
  const HeldDescriptor* end() const noexcept { return begin() + size_; }
  const HeldDescriptor& operator[](std::size_t i) const noexcept { return begin()[i]; }
  // Puts held before position at (0 to size()); throws std::bad_alloc.
  void Insert(std::size_t at, HeldDescriptor held);

 private:
  uint32_t size_ = 0;
  uint32_t capacity_ = 1;  // 1: the one descriptor is one_; more: many_ holds them
  union {
    HeldDescriptor one_{};
    HeldDescriptor* many_;
  };
};

enum class LockKind : uint8_t { kFlock, kPosix, kOfd };

struct HeldLock {
  LockKind kind = LockKind::kPosix;
  bool write = false;
  uint64_t start = 0;
  std::optional<uint64_t> end;  // last byte; none: to the end of the file
  bool operator==(const HeldLock&) const = default;
};

// One process holding one object path. Text fields are UTF-8 cut to their
// UTF-16 capacity (capacity - 1 units) on assignment, so a name longer than
// its field is cut the same way in the report, the JSON and the window.
// The texts are shared: the records of one holder share its facts, the
// records of one file its path.
struct LockOwner {
  uint32_t pid = 0;
  int32_t appType = kAppUnknown;
  SharedBoundedText<260> name;
  SharedText exe;
  SharedText file;
  SharedBoundedText<64> service;
  uint64_t startTime = 0;  // FILETIME: 100-ns units since 1601-01-01 UTC; 0 unknown
  SharedBoundedText<32> handleType;
  SharedBoundedText<160> access;
  bool restartable = false;
  bool objectKnown = false;  // objectDev and objectIno below are known
  uint32_t sources = 0;
  int32_t handleCount = 0;
  // How the object is held; descriptors ascending by number.
  uint32_t ways = 0;
  uint32_t mapKinds = 0;
  HeldDescriptorList descriptors;
  std::vector<HeldLock> locks;
  // The object's identity, for matching its locks; unknown for a record
  // made without one.
  uint64_t objectDev = 0;
  uint64_t objectIno = 0;
};

// Adds descriptor fd unless the record has it already (keeps the order).
void AddHeldDescriptor(LockOwner& owner, int32_t fd, DescriptorMode mode);
// Adds lock unless the record has it already.
void AddHeldLock(LockOwner& owner, const HeldLock& lock);

// Owns its records, in insertion order until the query run sorts them.
// The slot array grows 0, 8, 16, 32, ...: capacity() is reported, and
// callers see the same figures on every run.
class OwnerList {
 public:
  OwnerList() = default;
  OwnerList(const OwnerList&) = delete;
  OwnerList& operator=(const OwnerList&) = delete;
  OwnerList(OwnerList&&) noexcept = default;
  OwnerList& operator=(OwnerList&&) noexcept = default;

  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  int32_t capacity() const { return capacity_; }

  // Direct access for the few places that reorder or walk the list.
  std::vector<std::unique_ptr<LockOwner>>& items() { return items_; }
  const std::vector<std::unique_ptr<LockOwner>>& items() const { return items_; }

 private:
  friend LockOwner* FindOrAddShared(OwnerList& list, uint32_t pid, const SharedText& file);
  friend LockOwner* FindOrAdd(OwnerList& list, uint32_t pid, const std::string* file);
  friend void ReleaseOwners(OwnerList& list);
  std::vector<std::unique_ptr<LockOwner>> items_;
  int32_t capacity_ = 0;
};

// Steers one query. cancelFlag, when present, is shared with a thread that
// may cancel: the value 1 means "cancel"; the engine only reads it.
struct QueryControl {
  bool includeHandles = false;
  bool includeHandlesWithVolume = false;  // a mount point among the targets turns includeHandles on
  uint32_t handleTimeoutMs = 0;  // 0 means 8000
  std::atomic<int32_t>* cancelFlag = nullptr;
  QueryProgress* progress = nullptr;  // when present, the query reports its phase and counts here
};

struct QueryStats {
  uint32_t rmMs = 0;
  uint32_t handleMs = 0;
  int32_t handlesTotal = 0;
  int32_t fileHandles = 0;
  int32_t probed = 0;
  int32_t matched = 0;
  int32_t accessDenied = 0;
  bool timedOut = false;
  bool unavailable = false;
  // Processes that could not be looked into (not this user's and no
  // privilege, or resources ran out): the answer may be incomplete.
  int32_t uninspected = 0;
  // The engine code of a shortage (descriptors, memory) that hid
  // processes; 0 when there was none. Not part of any report.
  int resourceError = 0;
};

// Path comparison on Linux is ordinal and case-sensitive.
inline bool SamePath(std::string_view a, std::string_view b) { return a == b; }

// Returns the record of pid and file, appending a new one when there is
// none; nullptr only when memory runs out. A record without file is never
// matched, so no or an empty file always appends. A new record shares
// the given path.
LockOwner* FindOrAddShared(OwnerList& list, uint32_t pid, const SharedText& file);
// The same for a path given as text, copied into a new record.
LockOwner* FindOrAdd(OwnerList& list, uint32_t pid, const std::string* file);
inline LockOwner* FindOrAdd(OwnerList& list, uint32_t pid, std::string_view file) {
  const std::string copy(file);
  return FindOrAdd(list, pid, &copy);
}

// nullptr when index is negative or not below count.
LockOwner* OwnerAt(OwnerList& list, int32_t index);
const LockOwner* OwnerAt(const OwnerList& list, int32_t index);

// Frees every record; the slot array stays.
void ClearOwners(OwnerList& list);
// ClearOwners, then frees the slot array (capacity back to 0).
void ReleaseOwners(OwnerList& list);
// Folds every record of src into dest; values already in dest win.
void MergeOwners(OwnerList& dest, const OwnerList& src);
// An absent or empty path leaves exe none.
void SetOwnerExe(LockOwner& owner, const char* path);

}  // namespace quarrow
