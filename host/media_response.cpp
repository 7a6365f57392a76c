/*
 * Builds the status, reason and headers for full, partial, not-found, unsatisfiable-range and
 * server-error answers. Each factory returns a self-contained MediaResponseHead, which Header can
 * query and HeaderBlock turns into text. No body is produced here, so whoever sends one must match
 * the Content-Length given.
 */
#include "host/media_response.h"

namespace quarrow::host {
namespace {

constexpr const char* kAcceptRanges = "Accept-Ranges";
constexpr const char* kAllowOrigin = "Access-Control-Allow-Origin";
constexpr const char* kCacheControl = "Cache-Control";
constexpr const char* kContentLength = "Content-Length";
constexpr const char* kContentRange = "Content-Range";
constexpr const char* kContentType = "Content-Type";

}  // namespace

// The returned view points into headers, so it must not outlive this object or a change to the
// list. A missing header and one with an empty value look the same.
std::string_view MediaResponseHead::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

// Holds neither the status line nor a closing blank line.
std::string MediaResponseHead::HeaderBlock() const {
  std::string block;
  for (const auto& [key, value] : headers) {
    block += key;
    block += ": ";
    block += value;
    block += '\n';
  }
  return block;
}

MediaResponseHead MediaOkHead(std::string_view contentType, uint64_t size) {
  return {200,
          "OK",
          {{kContentType, std::string(contentType)},
           {kContentLength, std::to_string(size)},
           {kAcceptRanges, "bytes"},
           {kAllowOrigin, "*"},
           {kCacheControl, "no-cache"}}};
}

// end is the last byte sent, not one past it: start 0, end 99 and size 1000 give length 100 and
// "bytes 0-99/1000". Callers must ensure start <= end < size; the unsigned arithmetic is not
// checked.
MediaResponseHead MediaPartialHead(std::string_view contentType, uint64_t start, uint64_t end,
                                   uint64_t size) {
  return {206,
          "Partial Content",
          {{kContentType, std::string(contentType)},
           {kContentLength, std::to_string(end - start + 1)},
           {kContentRange,
            "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size)},
           {kAcceptRanges, "bytes"},
           {kAllowOrigin, "*"},
           {kCacheControl, "no-cache"}}};
}

MediaResponseHead MediaNotFoundHead() {
  return {404,
          "Not Found",
          {{kContentType, "text/plain"},
           {kContentLength, std::to_string(kMediaNotFoundBody.size())},
           {kAllowOrigin, "*"}}};
}

MediaResponseHead MediaUnsatisfiableHead(uint64_t size) {
  return {416,
          "Range Not Satisfiable",
          {{kContentRange, "bytes */" + std::to_string(size)}, {kContentLength, "0"}, {kAllowOrigin, "*"}}};
}

MediaResponseHead MediaServerErrorHead() {
  return {500, "Internal Server Error", {{kContentLength, "0"}, {kAllowOrigin, "*"}}};
}

}  // namespace quarrow::host
