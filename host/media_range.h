// The byte-range rules of the media host: which part of a file a request
// gets, and how much of it one response may carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarrow::host {

// One partial response carries at most this many bytes; a player asks
// again for the rest.
inline constexpr uint64_t kMediaMaxRangeBytes = 4ull * 1024 * 1024;

// A requested range as written in the header: start and end are inclusive,
// end not yet clamped to the file.
struct RequestedRange {
  uint64_t start = 0;
  uint64_t end = 0;
};

// Reads a Range header value. It counts only when it begins with "bytes="
// (any letter case) and has a '-' with a non-empty start before it. Numbers
// stop at the first non-digit (leading blanks allowed, so "0-99,200-299"
// reads as its first range and a start that is no number reads as 0) and
// saturate instead of overflowing. An empty end means the last byte of the
// file (0 for an empty file). Suffix ranges ("-500") and anything else mean
// no range.
std::optional<RequestedRange> ParseRangeHeader(std::string_view value, uint64_t fileSize);

enum class RangeAnswer { kWhole, kPartial, kUnsatisfiable };

// What to send for a request: the whole file (200), a part of it (206,
// bytes start..end inclusive) or nothing (416).
struct RangePlan {
  RangeAnswer answer = RangeAnswer::kWhole;
  uint64_t start = 0;
  uint64_t end = 0;  // inclusive; meaningful for kPartial only
  uint64_t Length() const { return end - start + 1; }
};

// Applies the range rules: no range gives the whole file; a start at or
// beyond the end of the file is unsatisfiable; otherwise the end is at least
// the start, at most the last byte, and the part is cut to
// kMediaMaxRangeBytes.
RangePlan PlanRange(const std::optional<RequestedRange>& range, uint64_t fileSize);

}  // namespace quarrow::host
