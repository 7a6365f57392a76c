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
