// Status lines and header blocks of the media host's answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarrow::host {

struct MediaResponseHead {
  int status = 0;
  std::string reason;
  // Header lines in the order they are sent.
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of a header (first match, exact name), or empty.
  std::string_view Header(std::string_view name) const;
  // The header block as sent: "Name: value" lines, each ending with LF.
  std::string HeaderBlock() const;
};

// The body of every 404 answer.
inline constexpr std::string_view kMediaNotFoundBody = "not found";

MediaResponseHead MediaOkHead(std::string_view contentType, uint64_t size);
MediaResponseHead MediaPartialHead(std::string_view contentType, uint64_t start, uint64_t end,
                                   uint64_t size);
MediaResponseHead MediaNotFoundHead();
MediaResponseHead MediaUnsatisfiableHead(uint64_t size);
MediaResponseHead MediaServerErrorHead();

}  // namespace quarrow::host
