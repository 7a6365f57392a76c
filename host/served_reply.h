// Large task replies travel to the page as plain text: the result message
// carries only the reply's address, and the page fetches the text from the
// host's own URI scheme. Inside the message the reply would be a JSON
// string the page must unescape in one parse before it can parse the reply
// itself in another; fetched, it is parsed once, and the page can read the
// first owners before the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/task_runner.h"

namespace quarrow::host {

// Replies from this size up are served by address; smaller ones stay in
// the message, where one more parse costs nothing that shows.
inline constexpr std::size_t kServedReplyMinBytes = std::size_t{64} * 1024;
// Replies kept until the page fetches them; a newer one pushes out the
// oldest (the page fetches each as soon as its message arrives).
inline constexpr std::size_t kServedRepliesKept = 8;
// The addresses' first segment, below the page's own folder.
inline constexpr std::string_view kServedReplyFolder = "reply/";

// The owners the message carries ahead of the served rest: as many as the
// page reads before it draws (FIRST_OWNER_LINES in page/query_flow.js),
// and no more than fit in kReplyStartMaxBytes together with the first line.
inline constexpr std::size_t kReplyStartOwnerLines = 120;
inline constexpr std::size_t kReplyStartMaxBytes = std::size_t{256} * 1024;

// True for a task's output that is served by address: a --ui reply (one
// JSON object) of at least kServedReplyMinBytes.
bool ServedByAddress(std::string_view out);

// The reply as valid UTF-8 with the same meaning: a byte that is not valid
// UTF-8 (in a --ui reply only inside a string) becomes the escape \udcXX of
// its surrogate U+DC00 + byte, the character the message would have given
// the page.
std::string ServableReplyText(std::string reply);

// Where a reply laid out one owner a line (its first line ending with
// "owners":[) is cut so that its start carries the first line and up to
// kReplyStartOwnerLines whole owner lines: the index just past a line
// break; 0 when the reply is not laid out so or no owner line fits.
std::size_t ReplyStartEnd(std::string_view reply);

// The result message with "out":"", the reply's start as "outStart" when
// there is one and "outUrl":"<address>" (where the rest is served) last.
std::string ServedResultMessageJson(const detail::TaskResult& result, std::string_view address,
                                    std::string_view start = {});

// The replies waiting to be fetched, on the main loop only.
class ServedReplies {
 public:
  // Keeps text; returns its address relative to the page ("reply/N").
  std::string Keep(std::string text);
  // The text kept at address, handed over once; nullopt when none.
  std::optional<std::string> Take(std::string_view address);
  void Clear() { kept_.clear(); }

 private:
  uint64_t next_ = 1;
  std::deque<std::pair<std::string, std::string>> kept_;  // address, text
};

}  // namespace quarrow::host
