// /proc/PID/maps of every process is read during the descriptor scan; the
// path at the end of each line is a file name anyone can choose. Properties:
// the parser reads nothing outside the line it is given (each line is
// copied to a buffer of its own size, so ASan sees any overread); a line it
// reads, written back as the kernel writes it, reads the same; a path with
// line feeds written in the kernel's escaped form comes back whole.
#include <sys/sysmacros.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/linux/maps_line.h"
#include "tests/fuzz/fuzz_check.h"

using quarrow::fuzz::AsText;
using quarrow::platform::detail::MapLine;
using quarrow::platform::detail::ParseMapLine;
using quarrow::platform::detail::UnescapeMapPath;

namespace {

std::string WriteLine(const MapLine& line, std::string_view path) {
  char fields[160];
  std::snprintf(fields, sizeof fields, "%08" PRIx64 "-%08" PRIx64 " r-xp 00001000 %02x:%02x %" PRIu64 "     ",
                line.start, line.end, major(line.dev), minor(line.dev), line.ino);
  return fields + std::string(path);
}

// Parses text from a buffer that holds exactly that text.
bool ParseExactly(std::string_view text, MapLine& line, std::unique_ptr<char[]>& buffer) {
  buffer = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), buffer.get());
  return ParseMapLine(buffer.get(), buffer.get() + text.size(), line);
}

bool IsWithin(std::string_view part, const char* begin, std::size_t size) {
  return part.empty() || (part.data() >= begin && part.data() + part.size() <= begin + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = AsText(data, size);

  for (const std::string& lineText : quarrow::fuzz::SplitAt(text, '\n')) {
    MapLine line;
    std::unique_ptr<char[]> buffer;
    if (!ParseExactly(lineText, line, buffer)) continue;
    FUZZ_CHECK(IsWithin(line.path, buffer.get(), lineText.size()));
    FUZZ_CHECK(line.path.empty() || line.path.front() != ' ');

    const std::string path(line.path);
    MapLine reread;
    std::unique_ptr<char[]> rereadBuffer;
    FUZZ_CHECK(ParseExactly(WriteLine(line, path), reread, rereadBuffer));
    FUZZ_CHECK(reread.start == line.start && reread.end == line.end);
    FUZZ_CHECK(reread.dev == line.dev && reread.ino == line.ino);
    FUZZ_CHECK(reread.path == path);
  }

  // The kernel writes a line feed in a path as "\012" and nothing else
  // escaped, so a path that does not itself hold "\012" comes back whole.
  std::string path = "/" + std::string(text);
  std::string escaped;
  for (const char c : path) escaped += c == '\n' ? std::string("\\012") : std::string(1, c);
  MapLine line{0x7f0000000000, 0x7f0000001000, makedev(8, 1), 42, true, {}};
  MapLine reread;
  std::unique_ptr<char[]> buffer;
  FUZZ_CHECK(ParseExactly(WriteLine(line, escaped), reread, buffer));
  FUZZ_CHECK(reread.path == escaped);
  if (path.find("\\012") == std::string::npos) FUZZ_CHECK(UnescapeMapPath(reread.path) == path);
  return 0;
}
