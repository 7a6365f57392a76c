// The media host answers any local process on 127.0.0.1: the request path
// and the Range header are whatever a client sends. Properties: a request
// accepted for a mapped folder never names anything outside it; a planned
// part lies inside the file and within the per-response cap; a range
// written as numbers reads back as those numbers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "base/text_utf16.h"
#include "host/media_range.h"
#include "host/media_request.h"
#include "tests/fuzz/fuzz_check.h"

using namespace quarrow::host;

namespace {

constexpr std::string_view kToken = "3f9a1c";
constexpr std::string_view kFolder = "/srv/media/films";

void CheckPath(std::string_view pathAndQuery) {
  const MediaRequestTarget target = ParseMediaRequestPath(pathAndQuery, kToken);
  if (!pathAndQuery.starts_with("/3f9a1c/")) FUZZ_CHECK(!target.valid);
  if (!target.valid) return;
  FUZZ_CHECK(!target.key.empty());
  FUZZ_CHECK(IsAcceptableRelativePath(target.relativePath));
  const std::string joined = JoinMediaPath(kFolder, target.relativePath);
  FUZZ_CHECK(IsWithinFolder(joined, kFolder));
  // No segment climbs: with "." and empty segments dropped, the path keeps
  // at least the folder's own depth.
  std::size_t depth = 0;
  for (const std::string& segment : quarrow::fuzz::SplitAt(joined, '/')) {
    if (segment.empty() || segment == ".") continue;
    FUZZ_CHECK(segment != "..");
    ++depth;
  }
  FUZZ_CHECK(depth >= 3);
  FUZZ_CHECK(target.relativePath.find('\0') == std::string::npos);
}

void CheckRange(std::string_view header, uint64_t fileSize) {
  const std::optional<RequestedRange> range = ParseRangeHeader(header, fileSize);
  if (!quarrow::text::EqualsIgnoreAsciiCase(header.substr(0, 6), "bytes=")) FUZZ_CHECK(!range);
  const RangePlan plan = PlanRange(range, fileSize);
  if (!range) {
    FUZZ_CHECK(plan.answer == RangeAnswer::kWhole);
    return;
  }
  if (range->start >= fileSize) {
    FUZZ_CHECK(plan.answer == RangeAnswer::kUnsatisfiable);
    return;
  }
  FUZZ_CHECK(plan.answer == RangeAnswer::kPartial);
  FUZZ_CHECK(plan.start == range->start);
  FUZZ_CHECK(plan.start <= plan.end && plan.end < fileSize);
  FUZZ_CHECK(plan.Length() <= kMediaMaxRangeBytes);
  FUZZ_CHECK(plan.end <= std::max(range->start, range->end));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const uint64_t fileSize = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint64_t>(0, 1u << 20)
                                                : input.ConsumeIntegral<uint64_t>();
  const uint64_t first = input.ConsumeIntegral<uint64_t>();
  const uint64_t last = input.ConsumeIntegral<uint64_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();

  CheckPath(text);
  CheckPath("/3f9a1c/" + text);
  CheckRange(text, fileSize);

  // Numbers written in a header read back, whatever follows them.
  const std::string header = "Bytes=" + std::to_string(first) + "-" + std::to_string(last) + "," + text;
  const std::optional<RequestedRange> range = ParseRangeHeader(header, fileSize);
  FUZZ_CHECK(range && range->start == first && range->end == last);
  CheckRange(header, fileSize);
  const std::optional<RequestedRange> open = ParseRangeHeader("bytes=" + std::to_string(first) + "-", fileSize);
  FUZZ_CHECK(open && open->start == first && open->end == (fileSize > 0 ? fileSize - 1 : 0));
  CheckRange("bytes=" + std::to_string(first) + "-", fileSize);
  return 0;
}
