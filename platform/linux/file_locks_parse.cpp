// The text of one lock line of /proc/locks or of an fdinfo "lock:" line.
#include <sys/sysmacros.h>

#include <charconv>
#include <string_view>

#include "platform/file_locks.h"

namespace quarrow::platform {

namespace {

// Splits off the next word separated by spaces or tabs.
std::string_view NextWord(std::string_view& rest) {
  std::size_t begin = 0;
  while (begin < rest.size() && (rest[begin] == ' ' || rest[begin] == '\t')) ++begin;
  std::size_t end = begin;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
  const std::string_view word = rest.substr(begin, end - begin);
  // At the end of the line the word comes back empty and rest stays empty, so a missing field
  // shows up as an empty word.
  rest.remove_prefix(end);
  return word;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole word must be the number: "12x" stops at the x and is refused, as is a value that
  // does not fit Number.
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseKind(std::string_view word, FileLockKind& kind) {
  if (word == "FLOCK") kind = FileLockKind::kFlock;
  else if (word == "POSIX") kind = FileLockKind::kPosix;
  else if (word == "OFDLCK") kind = FileLockKind::kOfd;
  else return false;
  return true;
}

// "08:01:456": major and minor in hexadecimal, the inode in decimal.
bool ParseObject(std::string_view word, uint64_t& dev, uint64_t& ino) {
  const std::size_t first = word.find(':');
  // Without a first colon, second becomes npos as well, so the one test below covers both.
  const std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  if (!ParseNumber(word.substr(0, first), major, 16) ||
      !ParseNumber(word.substr(first + 1, second - first - 1), minor, 16) ||
      !ParseNumber(word.substr(second + 1), ino))
    return false;
  // For example "fd:10:456" gives major 253, minor 16 and inode 456.
  dev = makedev(major, minor);
  return true;
}

}  // namespace

// Takes the words in order, as in "1: POSIX ADVISORY WRITE 1234 08:01:456 0 EOF". When it returns
// false, out may be partly filled, so callers use it only after true.
bool ParseFileLockLine(std::string_view line, FileLock& out) {
  out = FileLock{};
  std::string_view rest = line;
  const std::string_view number = NextWord(rest);
  if (number.empty() || number.back() != ':') return false;
  std::string_view word = NextWord(rest);
  // A waiting request has an arrow after its number, as in "1: -> FLOCK ...", and its kind is one
  // word later.
  if (word == "->") {
    out.waiting = true;
    word = NextWord(rest);
  }
  if (!ParseKind(word, out.kind)) return false;
  NextWord(rest);  // ADVISORY or MANDATORY
  const std::string_view mode = NextWord(rest);
  if (mode == "WRITE") out.write = true;
  else if (mode != "READ") return false;
  // Each NextWord call consumes a word, and || runs left to right, so these tests must stay in the
  // order of the fields: pid, object, start.
  if (!ParseNumber(NextWord(rest), out.pid) || !ParseObject(NextWord(rest), out.dev, out.ino) ||
      !ParseNumber(NextWord(rest), out.start))
    return false;
  const std::string_view end = NextWord(rest);
  // For "EOF" out.end keeps the default that FileLock{} gave it.
  if (end != "EOF") {
    uint64_t last = 0;
    if (!ParseNumber(end, last)) return false;
    out.end = last;
  }
  return true;
}

}  // namespace quarrow::platform
