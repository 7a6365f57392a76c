// /proc/locks is read on every query; its lines carry numbers anyone can
// steer (a PID, byte ranges of a lock a process takes). Properties: the
// parser reads nothing outside the line it is given; a lock written back as
// the kernel writes it reads the same.
#include <sys/sysmacros.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_locks.h"
#include "tests/fuzz/fuzz_check.h"

using quarrow::fuzz::AsText;
using quarrow::platform::FileLock;
using quarrow::platform::FileLockKind;
using quarrow::platform::ParseFileLockLine;

namespace {

// Parses text from a buffer that holds exactly that text.
bool ParseExactly(std::string_view text, FileLock& lock) {
  const auto buffer = std::make_unique<char[]>(text.size());
  std::memcpy(buffer.get(), text.data(), text.size());
  return ParseFileLockLine({buffer.get(), text.size()}, lock);
}

std::string KernelLine(const FileLock& lock) {
  const char* kind = lock.kind == FileLockKind::kFlock ? "FLOCK " : lock.kind == FileLockKind::kOfd ? "OFDLCK" : "POSIX ";
  char end[32] = "EOF";
  if (lock.end) std::snprintf(end, sizeof end, "%" PRIu64, *lock.end);
  char line[256];
  std::snprintf(line, sizeof line, "7: %s%s ADVISORY  %s %" PRId64 " %02x:%02x:%" PRIu64 " %" PRIu64 " %s",
                lock.waiting ? "-> " : "", kind, lock.write ? "WRITE" : "READ ", lock.pid, major(lock.dev),
                minor(lock.dev), lock.ino, lock.start, end);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = AsText(data, size);
  for (const std::string& lineText : quarrow::fuzz::SplitAt(text, '\n')) {
    FileLock lock;
    if (!ParseExactly(lineText, lock)) continue;
    if (lock.pid < -1 || major(lock.dev) > 0xff || minor(lock.dev) > 0xff) continue;
    FileLock reread;
    FUZZ_CHECK(ParseExactly(KernelLine(lock), reread));
    FUZZ_CHECK(reread == lock);
  }
  return 0;
}
