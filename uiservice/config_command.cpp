// The config command: reads and writes the two remembered settings.
#include <algorithm>
#include <string>

#include "base/text_utf16.h"
#include "base/messages.h"
#include "uiservice/json_out.h"
#include "uiservice/settings.h"
#include "uiservice/ui_commands.h"

namespace quarrow::ui {

namespace {

// Returns 1 through WriteReply because ok is false, so a caller can return this result directly as
// its own exit code.
int32_t Fail(std::string_view message, std::string& out, std::size_t capacity) {
  std::string payload;
  AddMember(payload, "message", QuoteReplyText(message));
  return WriteReply(out, capacity, false, payload);
}

// The stored name of a column width key (any letter case), or empty.
std::string_view ColumnWidthSetting(std::string_view key) {
  // Returns the table's own spelling, not the caller's, so the name passed to SaveSetting stays
  // the same however the key was typed.
  for (const std::string_view name : kColumnWidthSettings) {
    if (text::EqualsIgnoreAsciiCase(key, name)) return name;
  }
  return {};
}

int32_t AnswerGet(std::string& out, std::size_t capacity) {
  bool includeHandles = false;
  uint32_t timeoutMs = kDefaultHandleTimeoutMs;
  LoadSettings(includeHandles, timeoutMs);
  std::string payload;
  // Sent as the number 1 or 0 rather than true or false, the same form in which AnswerSet stores
  // it.
  AddMember(payload, "IncludeHandles", includeHandles ? "1" : "0");
  AddMember(payload, "HandleTimeoutMs", ReplyNumber(timeoutMs));
  for (const auto& [name, width] : LoadColumnWidths()) AddMember(payload, name, ReplyNumber(width));
  return WriteOkReply(out, capacity, payload);
}

int32_t AnswerSet(const ArgList& args, std::string& out, std::size_t capacity) {
  // The key is args[3] and the value args[4], so five arguments are the least that can be indexed;
  // further ones are ignored.
  if (args.size() < 5) return Fail(messages::UiConfigSetUsage(), out, capacity);
  const std::string& key = args[3];
  const bool isInclude = text::EqualsIgnoreAsciiCase(key, kSettingIncludeHandles);
  const bool isTimeout = !isInclude && text::EqualsIgnoreAsciiCase(key, kSettingHandleTimeoutMs);
  const std::string_view column = ColumnWidthSetting(key);
  if (!isInclude && !isTimeout && column.empty()) return Fail(messages::UiConfigUnknownKey(), out, capacity);

  const std::string& valueText = args[4];
  // An empty value counts as having no digits and is refused in whichever branch follows. Text
  // after the number is ignored, so "250px" reads as 250.
  const ParsedInt parsed = valueText.empty() ? ParsedInt{} : ParseLeadingInt(valueText);
  uint32_t stored = 0;
  std::string_view name = isInclude ? kSettingIncludeHandles : kSettingHandleTimeoutMs;
  if (!column.empty()) {
    // The sign is tested before the cast below: -5 as unsigned would be 4294967291 and would be
    // clamped to the widest column instead of being refused.
    if (!parsed.digits || parsed.value <= 0) return Fail(messages::UiColumnWidthNeedsPositive(), out, capacity);
    stored = std::clamp(static_cast<uint32_t>(parsed.value), kMinColumnWidth, kMaxColumnWidth);
    name = column;
  } else if (isInclude) {
    // Words such as "true" have no digits and are refused, as is -1; 0 stores 0 and a larger
    // number such as 7 stores 1.
    if (!parsed.digits || parsed.value < 0) return Fail(messages::UiIncludeHandlesNeedsFlag(), out, capacity);
    stored = parsed.value != 0 ? 1 : 0;
  } else {
    if (!parsed.digits || parsed.value <= 0) return Fail(messages::UiHandleTimeoutNeedsPositive(), out, capacity);
    stored = static_cast<uint32_t>(parsed.value);
    // A positive timeout outside the range is moved to the nearer limit, not refused, and the
    // reply carries the number really stored.
    if (stored < kMinHandleTimeoutMs) stored = kMinHandleTimeoutMs;
    if (stored > kMaxHandleTimeoutMs) stored = kMaxHandleTimeoutMs;
  }

  if (!SaveSetting(name, stored)) {
    return Fail(messages::UiSettingsWriteFailed(), out, capacity);
  }
  std::string payload;
  // The key goes back as the caller typed it, whereas the value is the one after clamping, so the
  // two may differ from what was asked and what was saved.
  AddMember(payload, "key", QuoteReplyText(key));
  AddMember(payload, "value", ReplyNumber(stored));
  return WriteOkReply(out, capacity, payload);
}

}  // namespace

int32_t RunConfigCommand(const ArgList& args, std::string& out, std::size_t capacity) {
  // A call without an operation means get. The size test must come first, as args[2] exists only
  // from three arguments on.
  const std::string_view operation = args.size() < 3 ? std::string_view("get") : std::string_view(args[2]);
  if (text::EqualsIgnoreAsciiCase(operation, "get")) return AnswerGet(out, capacity);
  if (text::EqualsIgnoreAsciiCase(operation, "set")) return AnswerSet(args, out, capacity);
  return Fail(messages::UiConfigOperations(), out, capacity);
}

}  // namespace quarrow::ui
