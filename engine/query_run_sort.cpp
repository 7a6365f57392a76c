#include <algorithm>

#include "engine/query_run.h"

namespace quarrow {

void SortOwners(OwnerList& owners) {
  auto& items = owners.items();
  // Empty slots (none are expected) go last so readers can skip them.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    if (!a || !b) return a && !b;
    if (a->file.has_value() != b->file.has_value()) return !a->file.has_value();
    if (a->file && *a->file != *b->file) return *a->file < *b->file;  // bytes compare as unsigned
    return a->pid < b->pid;
  });
}

}  // namespace quarrow
