#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "engine/owner_sort_keys.h"
#include "engine/query_run.h"

namespace quarrow {

namespace {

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

// Moves the slot order[k] to position k for every k, in place, one cycle
// of the permutation after the other: a new list would be as long again,
// and a list this long is a fresh mapping of memory to fault in.
void PlaceInOrder(std::vector<std::unique_ptr<LockOwner>>& items, std::vector<uint32_t>& order) {
  constexpr uint32_t kPlaced = UINT32_MAX;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k] == kPlaced || order[k] == k) continue;
    std::unique_ptr<LockOwner> first = std::move(items[k]);
    std::size_t to = k;
    for (;;) {
      const std::size_t from = order[to];
      order[to] = kPlaced;
      if (from == k) {
        items[to] = std::move(first);
        break;
      }
      items[to] = std::move(items[from]);
      to = from;
    }
  }
}

}  // namespace

// Orders by file path (bytes compared as unsigned), then by PID. Thousands
// of records of a busy volume share a few hundred path copies, so each
// record's path is known by the address of its copy; the copies are ranked
// by their bytes, the records dealt into one bucket per rank in their
// order, and only the records of one path sorted by PID.
void SortOwnersByKeys(OwnerList& owners, const std::vector<OwnerSortKey>& keys) {
  auto& items = owners.items();
  const std::size_t count = items.size();
  CopyNumbers numbers;
  // Each slot's path copy first, then its bucket: bucket 0 holds the
  // records without a file, 1 + r those of path rank r, the last the empty
  // slots.
  std::vector<uint32_t> bucketOf(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (keys[i].file != nullptr) bucketOf[i] = numbers.NumberOf(keys[i].file);
  }
  const std::vector<uint32_t> rank = RankCopies(numbers.copies());
  const std::size_t ranks = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end()) + 1;
  for (std::size_t i = 0; i < count; ++i) {
    const OwnerSortKey& key = keys[i];
    const std::size_t bucket = key.emptySlot ? 1 + ranks : key.file == nullptr ? 0 : 1 + rank[bucketOf[i]];
    bucketOf[i] = static_cast<uint32_t>(bucket);
  }
  std::vector<std::size_t> start(ranks + 3, 0);
  for (std::size_t i = 0; i < count; ++i) ++start[bucketOf[i] + 1];
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  std::vector<uint32_t> order(count);
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < count; ++i) order[fill[bucketOf[i]]++] = static_cast<uint32_t>(i);
  // Within a bucket by PID; equal PIDs keep their order. The views add the
  // records process by process, so a bucket is mostly in order already.
  const auto byPid = [&](uint32_t x, uint32_t y) { return keys[x].pid != keys[y].pid ? keys[x].pid < keys[y].pid : x < y; };
  for (std::size_t b = 0; b + 1 < start.size(); ++b) {
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(start[b]);
    const auto last = order.begin() + static_cast<std::ptrdiff_t>(start[b + 1]);
    if (!std::is_sorted(first, last, byPid)) std::sort(first, last, byPid);
  }
  PlaceInOrder(items, order);
}

void SortOwners(OwnerList& owners) {
  constexpr std::size_t kAhead = 8;  // records asked for early, to hide the wait for each
  const auto& items = owners.items();
  std::vector<OwnerSortKey> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i + kAhead < items.size()) __builtin_prefetch(items[i + kAhead].get());
    keys.push_back(SortKeyOf(items[i].get()));
  }
  SortOwnersByKeys(owners, keys);
}

}  // namespace quarrow
