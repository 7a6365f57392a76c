#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "engine/query_run.h"

namespace quarrow {

namespace {

// Where a slot goes: records without a file first, then records with one,
// empty slots (none are expected) last so readers can skip them.
enum SlotGroup : uint32_t { kNoFile = 0, kWithFile = 1, kEmptySlot = 2 };

// The distinct path copies met, each numbered in the order first met: an
// open-addressed table keyed by the copy's address, since a volume's
// records name a few hundred copies thousands of times.
class CopyNumbers {
 public:
  CopyNumbers() : slots_(1024) {}
  uint32_t NumberOf(const std::string* copy) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(copy) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.copy == copy) return slot.number;
      if (slot.copy == nullptr) {
        if (copies_.size() * 2 >= slots_.size()) Grow();
        return Add(copy);
      }
    }
  }
  const std::vector<const std::string*>& copies() const { return copies_; }

 private:
  struct Slot {
    const std::string* copy = nullptr;
    uint32_t number = 0;
  };
  static std::size_t Hash(const std::string* copy) {
    return static_cast<std::size_t>((reinterpret_cast<uintptr_t>(copy) >> 4) * 0x9E3779B97F4A7C15ull >> 20);
  }
  uint32_t Add(const std::string* copy) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Hash(copy) & mask;
    while (slots_[at].copy != nullptr) at = (at + 1) & mask;
    slots_[at] = Slot{copy, static_cast<uint32_t>(copies_.size())};
    copies_.push_back(copy);
    return slots_[at].number;
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::vector<const std::string*> copies = std::move(copies_);
    copies_.clear();
    for (const std::string* copy : copies) Add(copy);
  }
  std::vector<Slot> slots_;
  std::vector<const std::string*> copies_;
};

// Ranks the distinct path copies by their bytes (compared as unsigned);
// copies holding equal texts get the same rank.
std::vector<uint32_t> RankCopies(const std::vector<const std::string*>& copies) {
  std::vector<uint32_t> order(copies.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return *copies[a] < *copies[b]; });
  std::vector<uint32_t> rank(copies.size());
  uint32_t next = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && *copies[order[i]] != *copies[order[i - 1]]) ++next;
    rank[order[i]] = next;
  }
  return rank;
}

}  // namespace

// Orders by file path (bytes compared as unsigned), then by PID. Thousands
// of records of a busy volume share a few hundred path copies and lie
// scattered in memory, so each record is visited once, its path known by
// the address of its copy; the copies are ranked by their bytes, the
// records dealt into one bucket per rank in their order, and only the
// records of one path sorted by PID.
void SortOwners(OwnerList& owners) {
  constexpr std::size_t kAhead = 8;  // records asked for early, to hide the wait for each
  auto& items = owners.items();
  const std::size_t count = items.size();
  CopyNumbers numbers;
  std::vector<uint32_t> pidOf(count, 0);
  std::vector<uint32_t> copyOf(count, 0);
  std::vector<uint8_t> groupOf(count, kEmptySlot);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(items[i + kAhead].get());
    const LockOwner* item = items[i].get();
    if (item == nullptr) continue;
    pidOf[i] = item->pid;
    groupOf[i] = item->file ? kWithFile : kNoFile;
    if (item->file) copyOf[i] = numbers.NumberOf(&*item->file);
  }
  const std::vector<uint32_t> rank = RankCopies(numbers.copies());
  // Bucket 0 holds the records without a file, 1 + r those of path rank r,
  // the last the empty slots.
  const std::size_t ranks = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end()) + 1;
  const auto bucketOf = [&](std::size_t i) -> std::size_t {
    if (groupOf[i] == kNoFile) return 0;
    return groupOf[i] == kWithFile ? 1 + rank[copyOf[i]] : 1 + ranks;
  };
  std::vector<std::size_t> start(ranks + 3, 0);
  for (std::size_t i = 0; i < count; ++i) ++start[bucketOf(i) + 1];
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<uint32_t> order(count);
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < count; ++i) order[fill[bucketOf(i)]++] = static_cast<uint32_t>(i);
  // Within a bucket by PID; equal PIDs keep their order.
  for (std::size_t b = 0; b + 1 < start.size(); ++b) {
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(start[b]), order.begin() + static_cast<std::ptrdiff_t>(start[b + 1]),
              [&](uint32_t x, uint32_t y) { return pidOf[x] != pidOf[y] ? pidOf[x] < pidOf[y] : x < y; });
  }
  std::vector<std::unique_ptr<LockOwner>> sorted;
  sorted.reserve(count);
  for (const uint32_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace quarrow
