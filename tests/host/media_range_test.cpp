/*
 * Follows a Range header through its two steps: ParseRangeHeader reads the text against the file
 * size, and PlanRange turns the result into a whole, partial or unsatisfiable answer. Headers it
 * cannot use lead to the whole file, not to an error.
 */
#include "host/media_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarrow::host {
namespace {

// Larger than the 4 MiB cap on one partial answer, so the cap, not the file size, sets the end.
constexpr uint64_t k10MiB = 10ull * 1024 * 1024;

// One header and the plan it must give. Both ends are inclusive, and they are compared only for
// partial answers.
struct RangeCase {
  const char* header;  // nullptr: no Range header
  uint64_t size;
  RangeAnswer answer;
  uint64_t start;
  uint64_t end;
};

TEST(MediaRange, PlansFollowTheRangeRules) {
  // An end before the start is raised to it, so "100-50" serves the single byte 100. An end past
  // the file is cut to the last byte, as 99999 is to 999.
  const RangeCase cases[] = {
      {nullptr, k10MiB, RangeAnswer::kWhole, 0, 0},
      {"bytes=0-", k10MiB, RangeAnswer::kPartial, 0, 4194303},  // capped at 4 MiB
      {"bytes=0-", 1000, RangeAnswer::kPartial, 0, 999},
      {"bytes=1000-", 1000, RangeAnswer::kUnsatisfiable, 0, 0},
      {"bytes=5000-6000", 1000, RangeAnswer::kUnsatisfiable, 0, 0},
      {"bytes=0-", 0, RangeAnswer::kUnsatisfiable, 0, 0},  // empty file
      {"bytes=100-50", 1000, RangeAnswer::kPartial, 100, 100},
      {"bytes=10-99999", 1000, RangeAnswer::kPartial, 10, 999},
      {"bytes=-500", 1000, RangeAnswer::kWhole, 0, 0},  // suffix ranges are not served
      {"BYTES=0-9", 1000, RangeAnswer::kPartial, 0, 9},
      {"Bytes=0-9", 1000, RangeAnswer::kPartial, 0, 9},
      {"bytes=0-99,200-299", 1000, RangeAnswer::kPartial, 0, 99},
      {"bytes=x-9", 1000, RangeAnswer::kPartial, 0, 9},  // a start that is no number reads as 0
      {"bytes= 7-9", 1000, RangeAnswer::kPartial, 7, 9},
      {"bytes=99999999999999999999999-", 1000, RangeAnswer::kUnsatisfiable, 0, 0},  // saturates
      {"bytes=0-99999999999999999999999", k10MiB, RangeAnswer::kPartial, 0, 4194303},
      {"items=0-9", 1000, RangeAnswer::kWhole, 0, 0},
      {"bytes=", 1000, RangeAnswer::kWhole, 0, 0},
      {"bytes=12", 1000, RangeAnswer::kWhole, 0, 0},
      {"bytes", 1000, RangeAnswer::kWhole, 0, 0},
  };
  for (const RangeCase& c : cases) {
    const std::optional<RequestedRange> parsed =
        c.header ? ParseRangeHeader(c.header, c.size) : std::nullopt;
    // No parsed range, whether the header is absent or unusable, takes the same route to a whole
    // answer.
    const RangePlan plan = PlanRange(parsed, c.size);
    const std::string label = std::string(c.header ? c.header : "(none)") + " size " + std::to_string(c.size);
    EXPECT_EQ(plan.answer, c.answer) << label;
    if (c.answer == RangeAnswer::kPartial) {
      EXPECT_EQ(plan.start, c.start) << label;
      EXPECT_EQ(plan.end, c.end) << label;
    }
  }
}

TEST(MediaRange, RangeNearTheEndOfAHugeFileDoesNotOverflow) {
  const uint64_t size = UINT64_MAX;
  // The start is UINT64_MAX - 5, so adding 4 MiB to it would wrap around. The last byte is
  // UINT64_MAX - 1, which leaves 5 bytes.
  const RangePlan plan = PlanRange(ParseRangeHeader("bytes=18446744073709551610-", size), size);
  ASSERT_EQ(plan.answer, RangeAnswer::kPartial);
  EXPECT_EQ(plan.end, size - 1);
  EXPECT_EQ(plan.Length(), 5u);
}

}  // namespace
}  // namespace quarrow::host
