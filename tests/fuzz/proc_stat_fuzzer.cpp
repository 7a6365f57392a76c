// /proc/PID/stat of every holder is read; its second field is the command
// name, which any process may set to anything of up to 15 bytes (blanks and
// parentheses included). Properties: the parser reads nothing outside the
// text it is given; a line written as the kernel writes it, whatever the
// name, gives back the numbers it was written with.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/proc_stat.h"
#include "tests/fuzz/fuzz_check.h"

using quarrow::fuzz::AsText;
using quarrow::platform::detail::ParseProcStat;
using quarrow::platform::detail::ProcStat;

namespace {

// Parses text from a buffer that holds exactly that text.
bool ParseExactly(std::string_view text, ProcStat& stat) {
  const auto buffer = std::make_unique<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  return ParseProcStat({buffer.get(), text.size()}, stat);
}

std::string KernelLine(std::string_view name, const ProcStat& stat) {
  char head[32];
  std::snprintf(head, sizeof head, "4242 (");
  char tail[256];
  std::snprintf(tail, sizeof tail,
                ") S 1 4242 4242 %" PRId64 " -1 %" PRIu64 " 0 0 0 0 0 0 0 0 20 0 1 0 %" PRIu64 " 1000 100\n",
                stat.ttyNr, stat.flags, stat.startTicks);
  return head + std::string(name) + tail;
}

uint64_t Take(std::string_view& bytes) {
  uint64_t value = 0;
  for (int i = 0; i < 8 && !bytes.empty(); ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text = AsText(data, size);

  ProcStat anything;
  ParseExactly(text, anything);

  ProcStat written;
  written.ttyNr = static_cast<int64_t>(Take(text) >> 1);
  written.flags = Take(text);
  written.startTicks = Take(text);
  const std::string_view name = text.substr(0, 64);
  if (name.find('\n') != std::string_view::npos || name.find('\0') != std::string_view::npos) return 0;
  ProcStat read;
  FUZZ_CHECK(ParseExactly(KernelLine(name, written), read));
  FUZZ_CHECK(read.ttyNr == written.ttyNr);
  FUZZ_CHECK(read.flags == written.flags);
  FUZZ_CHECK(read.startTicks == written.startTicks);
  return 0;
}
