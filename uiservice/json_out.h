// Reply and argument helpers shared by every --ui command. Replies are one
// JSON object without blanks between tokens; the first member is always
// "ok". Text is UTF-8; escaping and the cut at the buffer's capacity follow
// the UTF-16 form, the way the page itself counts text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow::ui {

using ArgList = std::vector<std::string>;

// The escaped body of a JSON string (no quotes): TAB, LF, CR, '"' and '\'
// get their short escapes, other characters below U+0020 become \u%04X,
// everything else (U+007F, non-ASCII, stray bytes) is copied unchanged.
std::string EscapeReplyText(std::string_view text);
void AppendEscapedReplyText(std::string& out, std::string_view text);

// '"' + escaped text + '"'; a missing text is written as "".
std::string QuoteReplyText(std::string_view text);
std::string QuoteReplyText(const std::string& text);
std::string QuoteReplyText(const std::optional<std::string>& text);
std::string QuoteReplyText(const char* text);

std::string ReplyNumber(int64_t value);
void AppendReplyNumber(std::string& out, int64_t value);

// ["a","b"]; an empty list gives [].
std::string ReplyStringArray(const std::vector<std::string>& texts);

// Appends ("key":value) to a payload, with a comma when it is not the first.
void AddMember(std::string& payload, std::string_view key, std::string_view valueText);

// Writes {"ok":<ok>[,payload]} to out when it fits in capacity - 1 UTF-16
// units, and returns 0 when ok, else 1. A reply that does not fit is never
// cut: {"ok":false,"message":"<too large>"} takes its place, or nothing
// when even that does not fit; the exit code still tells how the command
// went. A capacity of 0 writes nothing.
int32_t WriteReply(std::string& out, std::size_t capacity, bool ok, std::string_view payload);
int32_t WriteOkReply(std::string& out, std::size_t capacity, std::string_view payload);

// The same for a long reply written in place: BeginReply gives
// {"ok":<ok>, the caller appends its members (each after a comma, as
// AddMember does), and EndReply closes it and writes it to out.
std::string BeginReply(bool ok);
int32_t EndReply(std::string& out, std::size_t capacity, bool ok, std::string&& reply);

// First index at or after start whose argument equals name (ASCII letter
// case ignored), or -1.
int FindArg(const ArgList& args, std::string_view name, int start);
// The argument after FindArg(args, name, 2); empty when absent or last.
std::string ArgValue(const ArgList& args, std::string_view name);

// A number read the way wcstol reads base 10: leading white space, an
// optional sign, digits; saturates at the 32-bit limits; stops at the first
// non-digit. digits is false when no digit was read.
struct ParsedInt {
  int32_t value = 0;
  bool digits = false;
};
ParsedInt ParseLeadingInt(std::string_view text);

// The number in text, or fallback when the text is empty or has no digit.
int32_t ArgInt(std::string_view text, int32_t fallback);

// A process id: the whole text a decimal number from 1 to 2147483647 (no
// sign, blanks or trailing characters), else -1. A typo must never end or
// close some other process.
int32_t ArgPid(std::string_view text);

}  // namespace quarrow::ui
