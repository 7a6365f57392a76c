#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/query_run.h"

namespace quarrow {

namespace {

// Where a slot goes: records without a file first, then records with one,
// empty slots (none are expected) last so readers can skip them.
enum SlotGroup : uint32_t { kNoFile = 0, kWithFile = 1, kEmptySlot = 2 };

struct SortKey {
  uint32_t group;
  uint32_t pathRank;  // order of the file path among the distinct paths
  uint32_t pid;
  uint32_t index;     // original position: equal records keep their order
};

}  // namespace

// Orders by file path (bytes compared as unsigned), then by PID. Thousands
// of records of a busy volume share a few hundred paths and lie scattered
// in memory, so the distinct paths are ranked once and the records are
// sorted by small integer keys.
void SortOwners(OwnerList& owners) {
  auto& items = owners.items();
  std::unordered_map<std::string_view, uint32_t> rankOf;
  rankOf.reserve(items.size());
  std::vector<const uint32_t*> rankSlot(items.size(), nullptr);
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] && items[i]->file) rankSlot[i] = &rankOf.try_emplace(*items[i]->file, 0).first->second;
  std::vector<std::pair<std::string_view, uint32_t*>> paths;
  paths.reserve(rankOf.size());
  for (auto& entry : rankOf) paths.emplace_back(entry.first, &entry.second);
  std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < paths.size(); ++i) *paths[i].second = static_cast<uint32_t>(i);

  std::vector<SortKey> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SortKey key{kEmptySlot, 0, 0, static_cast<uint32_t>(i)};
    if (const auto& item = items[i]) {
      key.group = item->file ? kWithFile : kNoFile;
      key.pathRank = rankSlot[i] != nullptr ? *rankSlot[i] : 0;
      key.pid = item->pid;
    }
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.group != b.group) return a.group < b.group;
    if (a.pathRank != b.pathRank) return a.pathRank < b.pathRank;
    if (a.pid != b.pid) return a.pid < b.pid;
    return a.index < b.index;
  });
  std::vector<std::unique_ptr<LockOwner>> sorted;
  sorted.reserve(items.size());
  for (const SortKey& key : keys) sorted.push_back(std::move(items[key.index]));
  items = std::move(sorted);
}

}  // namespace quarrow
