/*
 * Supports handing a large task reply to the page by address instead of inside the result message.
 * ServedByAddress picks the replies, ServableReplyText makes their bytes valid UTF-8, and
 * ReplyStartEnd finds a cut for an early part. ServedResultMessageJson builds the message with the
 * address, while ServedReplies holds texts until they are taken or pushed out.
 */
#include "host/served_reply.h"

#include "base/text_utf16.h"
#include "host/json_fields.h"

namespace quarrow::host {

bool ServedByAddress(std::string_view out) {
  // The size test comes first because front() and back() need a nonempty view. Only the outer
  // braces are checked, not the JSON between them.
  return out.size() >= kServedReplyMinBytes && out.front() == '{' && out.back() == '}';
}

std::string ServableReplyText(std::string reply) {
  std::size_t pos = 0;
  // Most replies are valid throughout and are returned as they are.
  while (pos < reply.size()) {
    if (static_cast<unsigned char>(reply[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const text::DecodedChar c = text::DecodeUtf8(reply, pos);
    if (!c.valid) break;
    pos += c.bytes;
  }
  if (pos == reply.size()) return reply;

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = reply.substr(0, pos);
  // An escape turns one byte into six, so 64 spare bytes cover 12 escapes before the string must
  // grow.
  out.reserve(reply.size() + 64);
  while (pos < reply.size()) {
    const auto byte = static_cast<unsigned char>(reply[pos]);
    if (byte < 0x80) {
      out += reply[pos++];
      continue;
    }
    const text::DecodedChar c = text::DecodeUtf8(reply, pos);
    if (c.valid) {
      out.append(reply, pos, c.bytes);
    } else {
      out += "\\udc";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
    pos += c.bytes;
  }
  return out;
}

std::size_t ReplyStartEnd(std::string_view reply) {
  static constexpr std::string_view kOwnersOpen = "\"owners\":[";
  const std::size_t headEnd = reply.find('\n');
  if (headEnd == std::string_view::npos || !reply.substr(0, headEnd).ends_with(kOwnersOpen)) return 0;
  std::size_t end = headEnd + 1;
  for (std::size_t lines = 0; lines < kReplyStartOwnerLines; ++lines) {
    // The line that starts with the array's end holds the other members.
    if (end >= reply.size() || reply[end] == ']') break;
    const std::size_t lineEnd = reply.find('\n', end);
    // The byte limit counts from the start of the reply, first line included. A line that would
    // pass it, or lacks its line break, is left out whole.
    if (lineEnd == std::string_view::npos || lineEnd + 1 > kReplyStartMaxBytes) break;
    end = lineEnd + 1;
  }
  return end > headEnd + 1 ? end : 0;
}

std::string ServedResultMessageJson(const detail::TaskResult& result, std::string_view address,
                                    std::string_view start) {
  // Copies the small fields one by one, so the large out text is neither copied nor escaped.
  detail::TaskResult head;
  head.id = result.id;
  head.code = result.code;
  head.canceled = result.canceled;
  head.timedOut = result.timedOut;
  std::string json = ResultMessageJson(head);
  // Relies on ResultMessageJson ending with '}'; the new members are added before a fresh brace
  // closes the object.
  json.pop_back();  // the closing brace
  if (!start.empty()) {
    json += ",\"outStart\":\"";
    json += JsonEscapeText(start);
    json += '"';
  }
  json += ",\"outUrl\":\"";
  json += JsonEscapeText(address);
  json += "\"}";
  return json;
}

// Numbers are not reused, even after Clear, so an old address cannot reach a newer text. A ninth
// waiting reply drops the oldest, whose address then gives nullopt.
std::string ServedReplies::Keep(std::string text) {
  std::string address = std::string(kServedReplyFolder) + std::to_string(next_++);
  if (kept_.size() >= kServedRepliesKept) kept_.pop_front();
  kept_.emplace_back(address, std::move(text));
  return address;
}

std::optional<std::string> ServedReplies::Take(std::string_view address) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first != address) continue;
    // The text must be moved out before erase destroys its entry.
    std::string text = std::move(it->second);
    kept_.erase(it);
    return text;
  }
  return std::nullopt;
}

}  // namespace quarrow::host
