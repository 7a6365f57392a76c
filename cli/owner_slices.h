// The records of a long report, formatted in slices on a few threads and
// handed on in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/owner_model.h"

namespace quarrow::cli {

inline constexpr int32_t kRecordsPerSlice = 128;

// Asks early for the record at index ahead (below the list's count), so
// that a walk over records scattered in memory does not wait for each.
inline void PrefetchOwner(const OwnerList& owners, int32_t ahead) {
  const LockOwner* owner = owners.items()[static_cast<std::size_t>(ahead)].get();
  if (owner == nullptr) return;
  const char* bytes = reinterpret_cast<const char*>(owner);
  __builtin_prefetch(bytes);
  __builtin_prefetch(bytes + 64);
  __builtin_prefetch(bytes + 128);
}

// Appends the records [from, to) of the list; the first one that is not an
// empty slot is number firstNumber (the first record of all is 1).
using OwnerSliceFormat = std::function<void(int32_t from, int32_t to, int32_t firstNumber, std::string& text)>;

// Formats the records of owners in slices of kRecordsPerSlice and hands
// each slice's text to emit in list order as it is done. A slice is begun
// only while fewer than a few wait to be handed on, so only that much
// text is held at once. format runs on several threads at a time and may
// throw (out of memory): that slice is formatted again on the caller's
// thread when its turn comes. bytesPerRecord sizes the slices' buffers.
void EmitOwnersInSlices(const OwnerList& owners, std::size_t bytesPerRecord, const OwnerSliceFormat& format,
                        const std::function<void(std::string_view)>& emit);

}  // namespace quarrow::cli
