/*
 * Builds JSON replies as plain text and reads command arguments. Commands collect members in a
 * payload with AddMember, passing values that are already JSON, and WriteReply frames it through
 * BeginReply and EndReply. EndReply alone decides whether the text fits the capacity and what
 * replaces it if not. The argument side finds an option by name and takes the argument after it,
 * then parses it either leniently with a fallback or strictly as a process id. No state is kept
 * between calls.
 */
#include "uiservice/json_out.h"

#include <cstdio>
#include <limits>

#include "base/json_escape.h"
#include "base/messages.h"
#include "base/text_utf16.h"

namespace quarrow::ui {

void AppendEscapedReplyText(std::string& out, std::string_view text) {
  AppendJsonEscaped(out, text, {JsonControlRule::ShortOrUpperHex, JsonBeyondAsciiRule::Copy});
}

std::string EscapeReplyText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedReplyText(out, text);
  return out;
}

std::string QuoteReplyText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  AppendEscapedReplyText(out, text);
  out += '"';
  return out;
}

// Needed for overload resolution: a std::string converts equally well to a string_view and to an
// optional, so without this exact match the call would be ambiguous.
std::string QuoteReplyText(const std::string& text) { return QuoteReplyText(std::string_view(text)); }

std::string QuoteReplyText(const std::optional<std::string>& text) {
  return QuoteReplyText(text ? std::string_view(*text) : std::string_view());
}

// A null pointer is turned into an empty view first, since building a string_view from null is
// undefined.
std::string QuoteReplyText(const char* text) {
  return QuoteReplyText(text ? std::string_view(text) : std::string_view());
}

void AppendReplyNumber(std::string& out, int64_t value) {
  // The magnitude as unsigned, so INT64_MIN needs no special case.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The largest magnitude, 9223372036854775808, has 19 digits, so 24 places are enough.
  char digits[24];
  std::size_t n = 0;
  // Digits come out lowest first and are appended in reverse below. The test sits at the end so
  // that 0 still gives one digit.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out += '-';
  while (n > 0) out += digits[--n];
}

std::string ReplyNumber(int64_t value) {
  std::string out;
  AppendReplyNumber(out, value);
  return out;
}

std::string ReplyStringArray(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ',';
    out += QuoteReplyText(texts[i]);
  }
  out += ']';
  return out;
}

// The key is copied without escaping and valueText as raw JSON, so text values must go through
// QuoteReplyText first. The comma depends only on payload being non-empty, which is why this also
// works on a reply begun with BeginReply.
void AddMember(std::string& payload, std::string_view key, std::string_view valueText) {
  if (!payload.empty()) payload += ',';
  payload += '"';
  payload += key;
  payload += "\":";
  payload += valueText;
}

int32_t WriteReply(std::string& out, std::size_t capacity, bool ok, std::string_view payload) {
  std::string reply = BeginReply(ok);
  if (!payload.empty()) {
    reply += ',';
    reply += payload;
  }
  return EndReply(out, capacity, ok, std::move(reply));
}

std::string BeginReply(bool ok) { return ok ? "{\"ok\":true" : "{\"ok\":false"; }

int32_t EndReply(std::string& out, std::size_t capacity, bool ok, std::string&& reply) {
  reply += '}';
  // Must come before the tests below, where capacity - 1 would wrap round to a huge number. out is
  // left untouched.
  if (capacity == 0) return ok ? 0 : 1;
  // A UTF-16 unit takes at least one byte, so a reply of few enough bytes
  // fits without counting.
  if (reply.size() <= capacity - 1 || text::Utf16Length(reply) <= capacity - 1) {
    out = std::move(reply);
    return ok ? 0 : 1;
  }
  // A reply cut short is no JSON at all: the page is told instead why the
  // answer did not come.
  reply.clear();
  // Gives the large buffer back before the short refusal is built.
  reply.shrink_to_fit();
  std::string refusal = "{\"ok\":false,\"message\":" + QuoteReplyText(messages::UiReplyTooLarge()) + "}";
  if (text::Utf16Length(refusal) <= capacity - 1) out = std::move(refusal);
  else out.clear();
  return ok ? 0 : 1;
}

int32_t WriteOkReply(std::string& out, std::size_t capacity, std::string_view payload) {
  return WriteReply(out, capacity, true, payload);
}

int FindArg(const ArgList& args, std::string_view name, int start) {
  // A negative start would otherwise become a huge index in the cast and skip the whole list.
  if (start < 0) start = 0;
  for (std::size_t i = static_cast<std::size_t>(start); i < args.size(); ++i) {
    if (text::EqualsIgnoreAsciiCase(args[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::string ArgValue(const ArgList& args, std::string_view name) {
  const int index = FindArg(args, name, 2);
  // The following argument is taken whatever it looks like: "--pid --grace 5" gives "--grace" as
  // the value of --pid.
  if (index < 0 || static_cast<std::size_t>(index) + 1 >= args.size()) return {};
  return args[static_cast<std::size_t>(index) + 1];
}

ParsedInt ParseLeadingInt(std::string_view text) {
  std::size_t pos = 0;
  // The C library's white space in the "C" locale.
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMinMagnitude = kMax + 1;
  // The negative side reaches one further, 2147483648 against 2147483647.
  const int64_t limit = negative ? kMinMagnitude : kMax;
  int64_t magnitude = 0;
  bool digits = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    digits = true;
    // Once the limit is reached further digits are consumed but not added, so the 64-bit product
    // cannot overflow: "99999999999" becomes 9999999999 at its tenth digit, is cut to 2147483647
    // and stays there.
    if (magnitude < limit) {
      magnitude = magnitude * 10 + (text[pos] - '0');
      if (magnitude > limit) magnitude = limit;  // saturate, keep reading digits
    }
  }
  if (!digits) return {};
  // Negated in 64 bits before narrowing, so -2147483648 is reached without overflow.
  return {static_cast<int32_t>(negative ? -magnitude : magnitude), true};
}

int32_t ArgInt(std::string_view text, int32_t fallback) {
  if (text.empty()) return fallback;
  const ParsedInt parsed = ParseLeadingInt(text);
  return parsed.digits ? parsed.value : fallback;
}

int32_t ArgPid(std::string_view text) {
  // Ten digits are the length of 2147483647, and at most 9999999999 fits easily in 64 bits.
  // Leading zeros count towards the length, so an eleven-character "00000000012" is refused.
  if (text.empty() || text.size() > 10) return -1;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  // Catches what the length test lets through, such as 0 and 2147483648.
  return value >= 1 && value <= std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(value) : -1;
}

}  // namespace quarrow::ui
