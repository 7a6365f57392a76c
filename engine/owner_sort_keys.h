// What the final order of the holder records is made of, gathered by a
// pass that walks the records anyway, so that the sort itself need not
// visit the records again: on a busy volume they are tens of thousands,
// scattered in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/owner_model.h"

namespace quarrow {

struct OwnerSortKey {
  const std::string* file = nullptr;  // the record's path copy; none for no file or an empty slot
  uint32_t pid = 0;
  bool emptySlot = false;
};

inline OwnerSortKey SortKeyOf(const LockOwner* owner) {
  if (owner == nullptr) return OwnerSortKey{nullptr, 0, true};
  return OwnerSortKey{owner->file ? &*owner->file : nullptr, owner->pid, false};
}

// SortOwners with the key of each slot given, in the list's order.
void SortOwnersByKeys(OwnerList& owners, const std::vector<OwnerSortKey>& keys);

}  // namespace quarrow
