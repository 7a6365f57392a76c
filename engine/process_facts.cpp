#include "engine/process_facts.h"

#include <ctime>

#include <array>
#include <cstdio>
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

std::string FormatLocalTime(uint64_t fileTime, std::size_t capacity) {
  if (capacity == 0 || fileTime == 0) return {};
  // Values with the top bit set are not valid times.
  if (fileTime >= 0x8000000000000000ULL) return {};
  const auto units = static_cast<int64_t>(fileTime) - static_cast<int64_t>(platform::kUnixEpochAsFileTime);
  // Whole seconds, rounded towards the past (times before 1970 included).
  int64_t seconds = units / 10000000;
  if (units % 10000000 < 0) --seconds;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!platform::LocalTimeOf(t, local)) return {};
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                              local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return text::CutUtf16(std::string_view(buf, static_cast<std::size_t>(n)), capacity - 1);
}

}  // namespace quarrow
