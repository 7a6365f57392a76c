/*
 * Answers a range request in two steps: ParseRangeHeader reads the header's text, and PlanRange
 * fits the result to the file. A header that does not count becomes an empty optional, which
 * PlanRange answers with the whole file.
 */
#include "host/media_range.h"

#include <algorithm>
#include <limits>

namespace quarrow::host {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Unsigned decimal number at the start of text: leading blanks skipped,
// stops at the first non-digit, saturates at the largest value.
uint64_t ReadDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, because the product itself would wrap. Once value is at kMax,
    // further digits keep it there.
    if (value > (kMax - digit) / 10) {
      value = kMax;
    } else {
      value = value * 10 + digit;
    }
  }
  return value;
}

bool StartsWithBytesUnit(std::string_view value) {
  constexpr std::string_view kUnit = "bytes=";
  if (value.size() < kUnit.size()) return false;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    char c = value[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kUnit[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<RequestedRange> ParseRangeHeader(std::string_view value, uint64_t fileSize) {
  if (!StartsWithBytesUnit(value)) return std::nullopt;
  const std::string_view rangeText = value.substr(6);
  const std::size_t dash = rangeText.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  RequestedRange range;
  range.start = ReadDecimal(rangeText.substr(0, dash));
  const std::string_view endText = rangeText.substr(dash + 1);
  // The size test keeps 0 - 1 from wrapping to the largest number.
  range.end = endText.empty() ? (fileSize > 0 ? fileSize - 1 : 0) : ReadDecimal(endText);
  return range;
}

RangePlan PlanRange(const std::optional<RequestedRange>& range, uint64_t fileSize) {
  RangePlan plan;
  if (!range) return plan;
  // Also catches every range on an empty file, so fileSize - 1 below cannot wrap.
  if (range->start >= fileSize) {
    plan.answer = RangeAnswer::kUnsatisfiable;
    return plan;
  }
  plan.answer = RangeAnswer::kPartial;
  plan.start = range->start;
  // In a file of 1000 bytes, 500-200 becomes 500-500 and 900-5000 becomes 900-999.
  plan.end = std::min(std::max(range->start, range->end), fileSize - 1);
  // Both ends are inclusive, hence the + 1 and - 1: a cut part starting at 0 ends at 4194303 and
  // holds 4194304 bytes.
  if (plan.end - plan.start + 1 > kMediaMaxRangeBytes) plan.end = plan.start + kMediaMaxRangeBytes - 1;
  return plan;
}

}  // namespace quarrow::host
