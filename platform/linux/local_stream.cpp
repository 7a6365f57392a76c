/*
 * Stream sockets on file-system paths between processes of one user. A server takes a lock,
 * listens and accepts; a client connects, and both ends check the peer's user id before a
 * connection is handed out. Sockets are non-blocking, so waiting is done in poll against a
 * deadline, and a full or empty socket shows up as EAGAIN.
 */
#include "platform/local_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarrow::platform {

namespace {

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The closing NUL must fit too: with the 108 bytes Linux gives sun_path, 107 characters is the
  // longest path.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The kernel supplies these credentials, so the peer cannot choose them; a failed query counts as
// another user.
bool PeerIsThisUser(int fd) {
  ucred cred {};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Clamped at 0 because poll takes a negative timeout as "wait forever"; a passed deadline still
  // gets one look without waiting.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool PollBefore(int fd, short events, Deadline deadline) {
  pollfd p {fd, events, 0};
  // An error or hang-up also counts as ready, so callers learn the real state from their next call
  // on the socket.
  return ::poll(&p, 1, MillisecondsLeft(deadline)) == 1;
}

}  // namespace

bool FitsSocketPath(const std::string& path) {
  sockaddr_un probe {};
  return FillAddress(path, probe);
}

// The descriptor comes back even when another holder has the lock; held tells the two apart. The
// lock lasts while the descriptor stays open.
OwnedFd OpenExclusiveLock(const std::string& path, bool& held) {
  OwnedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  held = fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
  return fd;
}

void RemovePath(const std::string& path) { ::unlink(path.c_str()); }

OwnedFd ConnectToOwnUser(const std::string& path, Deadline deadline) {
  sockaddr_un address {};
  if (!FillAddress(path, address)) return {};
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return {};
  bool connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && (errno == EAGAIN || errno == EINPROGRESS)) {
    int error = 0;
    socklen_t length = sizeof error;
    connected = PollBefore(fd.get(), POLLOUT, deadline) &&
                ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected || !PeerIsThisUser(fd.get())) return {};
  return fd;
}

bool SendAllBefore(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE that could end the
    // process. A short send is normal, and the loop goes on with the rest.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && PollBefore(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

// A byte, a closed peer and a timeout all look the same to the caller.
void AwaitOneByte(int fd, Deadline deadline) {
  char byte = 0;
  if (PollBefore(fd, POLLIN, deadline)) (void)!::recv(fd, &byte, 1, 0);
}

// If the buffer is full the byte is dropped.
void SendByteNoWait(int fd, char byte) { (void)!::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }

OwnedFd ListenAt(const std::string& path) {
  sockaddr_un address {};
  if (!FillAddress(path, address)) return {};
  OwnedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return {};
  ::unlink(path.c_str());
  // The mode is narrowed before listen, since connecting is refused until then and nobody gets in
  // under the wider mode.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 8) != 0) {
    return {};
  }
  return fd;
}

AcceptOutcome AcceptFromOwnUser(int listenFd, OwnedFd& connection) {
  while (true) {
    OwnedFd fd(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Anything but EAGAIN (EMFILE, ENFILE, ENOBUFS, ENOMEM) leaves the
      // connection queued.
      return errno == EAGAIN ? AcceptOutcome::Drained : AcceptOutcome::Shortage;
    }
    // Another user's connection is closed as fd goes out of scope, and the next one in the queue
    // is tried.
    if (!PeerIsThisUser(fd.get())) continue;
    connection = std::move(fd);
    return AcceptOutcome::Accepted;
  }
}

ReceiveOutcome ReceiveSome(int fd, char* buffer, std::size_t size, std::size_t& count) {
  while (true) {
    const ssize_t n = ::recv(fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return ReceiveOutcome::WouldBlock;
    // Zero bytes means the peer closed its end; errors end the stream alike. count is set for Data
    // alone.
    if (n <= 0) return ReceiveOutcome::Ended;
    count = static_cast<std::size_t>(n);
    return ReceiveOutcome::Data;
  }
}

}  // namespace quarrow::platform
