// Reading /proc/locks and the lock lines of one descriptor's fdinfo.
#include <fcntl.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/file_io.h"
#include "platform/file_locks.h"

namespace quarrow::platform {

namespace {

// Calls visit(line) for each line of text.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  // A final newline gives no extra empty line: "a\nb\n" visits "a" and "b", and so does "a\nb".
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    visit(text.substr(0, eol));
    if (eol == std::string_view::npos) break;
    text.remove_prefix(eol + 1);
  }
}

}  // namespace

// Only a failed read is an error; a line that does not parse is skipped, so the rest of the table
// still counts.
int ReadFileLocks(std::vector<FileLock>& out) {
  out.clear();
  std::string text;
  if (const int err = ReadWholeFile(AT_FDCWD, "/proc/locks", text); err != 0) return err;
  ForEachLine(text, [&](std::string_view line) {
    FileLock lock;
    if (ParseFileLockLine(line, lock)) out.push_back(lock);
  });
  return 0;
}

int ReadDescriptorLocks(uint32_t pid, int fd, std::vector<FileLock>& out) {
  out.clear();
  const std::string path = "/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd);
  std::string text;
  if (const int err = ReadWholeFile(AT_FDCWD, path.c_str(), text); err != 0) return err;
  constexpr std::string_view kPrefix = "lock:";
  ForEachLine(text, [&](std::string_view line) {
    // fdinfo also holds lines such as "pos:" and "flags:", which are passed over.
    if (!line.starts_with(kPrefix)) return;
    FileLock lock;
    // What follows the prefix has the form of a /proc/locks line; the tab in front of it is
    // skipped by NextWord.
    if (ParseFileLockLine(line.substr(kPrefix.size()), lock)) out.push_back(lock);
  });
  return 0;
}

}  // namespace quarrow::platform
