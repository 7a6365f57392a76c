/*
 * Parses a line of a process's memory map from left to right without copying. The small parsers
 * share one cursor, each moving it past what it accepted, so the order of calls is the order of
 * the fields. The first mismatch ends the parse with false, and out may then be partly filled.
 */
#include "platform/linux/maps_line.h"

#include <sys/sysmacros.h>

namespace quarrow::platform::detail {

namespace {

bool ParseHex(const char*& p, const char* end, uint64_t& value) {
  const char* start = p;
  value = 0;
  for (; p < end; ++p) {
    const char c = *p;
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    value = value * 16 + digit;
  }
  // At least one digit is required, so an empty field fails rather than reading as 0.
  return p > start;
}

bool ParseDec(const char*& p, const char* end, uint64_t& value) {
  const char* start = p;
  value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint64_t>(*p - '0');
  return p > start;
}

bool Expect(const char*& p, const char* end, char c) {
  if (p >= end || *p != c) return false;
  ++p;
  return true;
}

}  // namespace

bool ParseMapLine(const char* p, const char* end, MapLine& out) {
  uint64_t major = 0, minor = 0, ignored = 0;
  if (!ParseHex(p, end, out.start) || !Expect(p, end, '-') || !ParseHex(p, end, out.end)) return false;
  if (!Expect(p, end, ' ')) return false;
  const char* const permissions = p;
  while (p < end && *p != ' ') ++p;
  // In "r-xp" the third character is the execute bit; a shorter field counts as not executable.
  out.executable = p - permissions > 2 && permissions[2] == 'x';
  if (!Expect(p, end, ' ') || !ParseHex(p, end, ignored) || !Expect(p, end, ' ')) return false;
  if (!ParseHex(p, end, major) || !Expect(p, end, ':') || !ParseHex(p, end, minor)) return false;
  if (!Expect(p, end, ' ') || !ParseDec(p, end, out.ino)) return false;
  out.dev = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
  while (p < end && *p == ' ') ++p;
  // The view points into the caller's text, which must outlive it; it is empty for a mapping
  // without a path.
  out.path = std::string_view(p, static_cast<std::size_t>(end - p));
  return true;
}

std::string UnescapeMapPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path.compare(i, 4, "\\012") == 0) {
      out += '\n';
      // The loop adds one more, so all four characters of the escape are passed.
      i += 3;
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace quarrow::platform::detail
