/*
 * Turns the text of /proc/self/mountinfo into one entry per usable mount. ReadMountInfo fetches
 * the text; ParseMountInfo cuts it into lines and blank-separated fields, and decodes the escapes
 * only after that, so that an escaped blank in a path cannot split a field. A line that does not
 * fit the layout is skipped, and the lines after it are still parsed.
 */
#include "platform/linux/mountinfo.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>

#include "platform/linux/fs_read.h"

namespace quarrow::platform {

namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Runs of blanks count as one separator, so no field is ever empty. The views point into the
// caller's text and must not outlive it.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size()) break;
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    fields.push_back(line.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

// The number must fill the whole text: "12a", an empty text or a value too large for Number fails.
template <typename Number>
bool ParseWhole(std::string_view text, Number& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size() && !text.empty();
}

// "major:minor" into the makedev form.
bool ParseDevice(std::string_view text, uint64_t& device) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  if (!ParseWhole(text.substr(0, colon), major) || !ParseWhole(text.substr(colon + 1), minor)) return false;
  device = makedev(major, minor);
  return true;
}

}  // namespace

// Undoes octal escapes: "\040" gives 0*64 + 4*8 + 0 = 32, a blank. A backslash without three octal
// digits after it is copied as it stands.
std::string DecodeMountField(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
        IsOctal(field[i + 3])) {
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      // Three octal digits reach 511, more than a byte holds; "\400" (256) therefore stays as
      // text.
      if (value <= 0xFF) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<MountInfoLine> ParseMountInfo(std::string_view text) {
  // id parent major:minor root mount-point options [optional...] - type source super-options
  std::vector<MountInfoLine> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    const auto fields = SplitFields(line);
    // Six fixed fields, the dash, type, source and super-options make 10. Optional fields sit
    // between index 5 and the dash, so its place has to be searched for.
    if (fields.size() < 10) continue;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;

    MountInfoLine entry;
    if (!ParseWhole(fields[0], entry.mountId) || !ParseWhole(fields[1], entry.parentId)) continue;
    if (!ParseDevice(fields[2], entry.device)) continue;
    entry.root = DecodeMountField(fields[3]);
    entry.mountPoint = DecodeMountField(fields[4]);
    entry.options = DecodeMountField(fields[5]);
    entry.fsType = DecodeMountField(fields[dash + 1]);
    entry.source = DecodeMountField(fields[dash + 2]);
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool ReadMountInfo(std::vector<MountInfoLine>& lines) {
  lines.clear();
  std::string text;
  if (detail::ReadWholeFile(AT_FDCWD, "/proc/self/mountinfo", text) != 0) return false;
  lines = ParseMountInfo(text);
  return true;
}

}  // namespace quarrow::platform
