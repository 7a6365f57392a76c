#include "engine/process_facts.h"

#include <ctime>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "base/text_utf16.h"
#include "base/messages.h"
#include "platform/local_time.h"
#include "platform/path_rules.h"
#include "platform/proc_facts.h"
#include "platform/usage_flavour.h"

namespace quarrow {

namespace {

struct MaskLabel {
  uint32_t bit;
  std::string_view label;
};

// Tested in this order; the text lists the labels of the set bits.
const std::array<MaskLabel, 10> kMaskLabels{{
    {0x80000000u, messages::untranslated::AccessGenericRead()},
    {0x40000000u, messages::untranslated::AccessGenericWrite()},
    {0x10000000u, messages::untranslated::AccessGenericAll()},
    {0x1u, messages::untranslated::AccessRead()},
    {0x2u, messages::untranslated::AccessWrite()},
    {0x4u, messages::untranslated::AccessAppend()},
    {0x20u, messages::untranslated::AccessExecute()},
    {0x100u, messages::untranslated::AccessWriteAttributes()},
    {0x10000u, messages::untranslated::AccessDelete()},
    {0x100000u, messages::untranslated::AccessSynchronize()},
}};

}  // namespace

SharedProcessFacts ShareProcessFacts(const platform::ProcessFacts& facts) {
  SharedProcessFacts shared;
  if (facts.exe && !facts.exe->empty()) {
    shared.exe = facts.exe->c_str();
    shared.name = platform::FileNamePart(*facts.exe);
  }
  shared.startTime = facts.startTime;
  return shared;
}

void FillProcessFacts(const SharedProcessFacts& facts, LockOwner& owner) {
  if (!owner.exe && facts.exe) {
    owner.exe = facts.exe;
    if (owner.name.empty()) owner.name = facts.name;
  }
  if (owner.startTime == 0) owner.startTime = facts.startTime;
}

void FillProcessFacts(const platform::ProcessFacts& facts, LockOwner& owner) {
  FillProcessFacts(ShareProcessFacts(facts), owner);
}

std::string_view AppTypeLabel(int32_t appType) {
  switch (appType) {
    case kAppMainWindow: return messages::untranslated::AppTypeMainWindow();
    case kAppOtherWindow: return messages::untranslated::AppTypeOtherWindow();
    case kAppService: return platform::ServiceTypeLabel();
    case kAppExplorer: return messages::untranslated::AppTypeExplorer();
    case kAppConsole: return messages::untranslated::AppTypeConsole();
    case kAppCritical: return messages::untranslated::AppTypeCritical();
    case kAppTypeOrdinary: return messages::untranslated::AppTypeOrdinary();
    case kAppTypeSystemOrService: return messages::untranslated::AppTypeSystemOrService();
    default: return messages::untranslated::AppTypeUnknown();
  }
}

std::string_view SourceLabel(uint32_t sources) {
  const bool rm = (sources & kSourceRestartManager) != 0;
  const bool handles = (sources & kSourceHandleView) != 0;
  if (rm && handles) return messages::untranslated::SourceBothViews();
  if (rm) return messages::untranslated::SourceRestartManager();
  if (handles) return messages::untranslated::SourceHandleView();
  return messages::untranslated::Unknown();
}

std::string_view SourceJsonValue(uint32_t sources) {
  if ((sources & kSourceRestartManager) == 0) return SourceLabel(sources);
  return (sources & kSourceHandleView) != 0 ? messages::untranslated::JsonSourceBothViews()
                                            : messages::untranslated::JsonSourceFileView();
}

std::string AccessMaskText(uint32_t mask, std::size_t capacity) {
  if (capacity == 0) return {};
  const std::size_t room = capacity - 1;
  std::string out;
  std::size_t used = 0;
  bool any = false;
  for (const auto& [bit, label] : kMaskLabels) {
    if ((mask & bit) == 0) continue;
    if (any) {
      // A separator only between two labels: it needs room for itself and
      // at least one unit of the next label.
      if (used + 2 > room) break;
      out += '|';
      ++used;
    }
    const std::string part = text::CutUtf16(label, room - used);
    if (part.empty()) break;
    out += part;
    used += text::Utf16Length(part);
    any = true;
  }
  if (!any) return text::CutUtf16(messages::untranslated::Unknown(), room);
  return out;
}

namespace {

// The whole second since 1970 of a FILETIME, rounded towards the past
// (times before 1970 included); none for 0 and for values with the top bit
// set, which are not valid times.
std::optional<int64_t> UnixSecondOf(uint64_t fileTime) {
  if (fileTime == 0 || fileTime >= 0x8000000000000000ULL) return std::nullopt;
  const auto units = static_cast<int64_t>(fileTime) - static_cast<int64_t>(platform::kUnixEpochAsFileTime);
  int64_t seconds = units / 10000000;
  if (units % 10000000 < 0) --seconds;
  return seconds;
}

std::string FormatLocalSecond(int64_t seconds, std::size_t capacity) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!platform::LocalTimeOf(t, local)) return {};
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return text::CutUtf16(std::string_view(buf, static_cast<std::size_t>(n)), capacity - 1);
}

constexpr std::size_t kLocalTimeCapacity = 64;

}  // namespace

std::string FormatLocalTime(uint64_t fileTime, std::size_t capacity) {
  if (capacity == 0) return {};
  const std::optional<int64_t> seconds = UnixSecondOf(fileTime);
  return seconds ? FormatLocalSecond(*seconds, capacity) : std::string();
}

namespace {

std::size_t TimeSlot(uint64_t fileTime, std::size_t mask) {
  return static_cast<std::size_t>((fileTime * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

LocalTimeTexts::LocalTimeTexts() : slots_(256), texts_(1) {}

const LocalTimeTexts::Slot* LocalTimeTexts::Find(uint64_t fileTime) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = TimeSlot(fileTime, mask);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (!slot.used) return nullptr;
    if (slot.fileTime == fileTime) return &slot;
  }
}

void LocalTimeTexts::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.used) continue;
    std::size_t at = TimeSlot(slot.fileTime, mask);
    while (slots_[at].used) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

const std::string& LocalTimeTexts::For(uint64_t fileTime) {
  if (const Slot* found = Find(fileTime)) return texts_[found->text];
  uint32_t text = 0;
  if (const std::optional<int64_t> seconds = UnixSecondOf(fileTime)) {
    const auto second = bySecond_.find(*seconds);
    if (second != bySecond_.end()) {
      text = second->second;
    } else {
      texts_.push_back(FormatLocalSecond(*seconds, kLocalTimeCapacity));
      text = static_cast<uint32_t>(texts_.size() - 1);
      bySecond_.emplace(*seconds, text);
    }
  }
  if ((used_ + 1) * 2 > slots_.size()) Grow();
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = TimeSlot(fileTime, mask);
  while (slots_[at].used) at = (at + 1) & mask;
  slots_[at] = Slot{fileTime, text, true};
  ++used_;
  return texts_[text];
}

const std::string& LocalTimeTexts::Converted(uint64_t fileTime) const {
  const Slot* found = Find(fileTime);
  return texts_[found != nullptr ? found->text : 0];
}

}  // namespace quarrow
