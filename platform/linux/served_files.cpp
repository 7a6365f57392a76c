/*
 * Classifies a path, opens a file read-only, and then works from the descriptor: its facts and its
 * byte ranges come from the file that was opened, even if the path is replaced afterwards. Random
 * hex text is made here too. Failures come back as values: Missing, an invalid descriptor with
 * errno in error, nullopt, false or an empty string.
 */
#include "platform/served_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace quarrow::platform {

PathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathKind::Missing;
  if (S_ISDIR(info.st_mode)) return PathKind::Directory;
  return S_ISREG(info.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

OwnedFd OpenForServing(const std::string& path, int& error) {
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open. O_NOFOLLOW refuses a link in
  // the last component, though KindOfPath follows it.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  error = fd.valid() ? 0 : errno;
  return fd;
}

std::optional<OpenFileFacts> FactsOfOpenFile(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string buffer(PATH_MAX + 1, '\0');
  const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
  // A link text that fills the buffer may have been cut short, so it is rejected.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(length));
  return OpenFileFacts{S_ISREG(info.st_mode), static_cast<uint64_t>(info.st_size), std::move(buffer)};
}

bool ReadExactlyAt(int fd, uint64_t offset, uint64_t length, std::string& out) {
  out.resize(length);
  uint64_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // 0 is the end of the file before length bytes; out then keeps its full size with a zero tail.
    if (got <= 0) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

std::string RandomHex(std::size_t byteCount) {
  std::vector<unsigned char> bytes(byteCount);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0xF];
  }
  return text;
}

}  // namespace quarrow::platform
