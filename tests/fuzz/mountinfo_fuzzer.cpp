// The mount table names mount points, sources and types that whoever
// mounts chooses (a FUSE mount, a mount in a user namespace). Properties:
// every line read has an absolute mount point; written back in the
// kernel's form, the lines read back the same; decoding undoes the kernel's
// escapes; the volume rules answer for any name.
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mounts.h"
#include "tests/fuzz/fuzz_check.h"

using quarrow::fuzz::AsText;
using quarrow::platform::MountInfoLine;

namespace {

// The kernel's form of a field: blank, tab, line feed and backslash as
// three octal digits.
std::string EncodeField(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const auto b = static_cast<unsigned char>(c);
      out += '\\';
      out += static_cast<char>('0' + (b >> 6));
      out += static_cast<char>('0' + ((b >> 3) & 7));
      out += static_cast<char>('0' + (b & 7));
    } else {
      out += c;
    }
  }
  return out;
}

std::string WriteLine(const MountInfoLine& line) {
  return std::to_string(line.mountId) + " " + std::to_string(line.parentId) + " " +
         std::to_string(major(line.device)) + ":" + std::to_string(minor(line.device)) + " " +
         EncodeField(line.root) + " " + EncodeField(line.mountPoint) + " " + EncodeField(line.options) +
         " shared:1 - " + EncodeField(line.fsType) + " " + EncodeField(line.source) + " rw\n";
}

bool SameLine(const MountInfoLine& a, const MountInfoLine& b) {
  return a.mountId == b.mountId && a.parentId == b.parentId && a.device == b.device && a.root == b.root &&
         a.mountPoint == b.mountPoint && a.options == b.options && a.fsType == b.fsType && a.source == b.source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = AsText(data, size);

  const std::vector<MountInfoLine> lines = quarrow::platform::ParseMountInfo(text);
  std::size_t lineCount = 1;
  for (const char c : text) lineCount += c == '\n' ? 1 : 0;
  FUZZ_CHECK(lines.size() <= lineCount);

  std::string written;
  for (const MountInfoLine& line : lines) {
    FUZZ_CHECK(!line.mountPoint.empty() && line.mountPoint.front() == '/');
    written += WriteLine(line);
    const bool user = quarrow::platform::IsUserVolume(line.fsType, line.mountPoint);
    if (quarrow::platform::IsPseudoFileSystem(line.fsType)) FUZZ_CHECK(!user);
    quarrow::platform::ClassifyVolume(line.fsType, line.source, size % 2 == 0);
  }
  const std::vector<MountInfoLine> reread = quarrow::platform::ParseMountInfo(written);
  FUZZ_CHECK(reread.size() == lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) FUZZ_CHECK(SameLine(reread[i], lines[i]));

  FUZZ_CHECK(quarrow::platform::DecodeMountField(EncodeField(text)) == text);
  return 0;
}
