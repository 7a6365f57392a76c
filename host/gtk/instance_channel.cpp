#include "host/gtk/instance_channel.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/gtk/user_folders.h"
#include "host/handover.h"

namespace WebView2ToolHost {

namespace {

constexpr int kHandoverTimeoutMs = 2000;
// How long the listener rests when accept() finds no descriptor or memory:
// a pending connection keeps the socket readable, and polling it again at
// once would spin the main loop until something else frees a descriptor.
constexpr unsigned int kListenerRestMs = 200;

bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsThisUser(int fd) {
  ucred cred {};
  socklen_t length = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Connects to the running instance and sends the arguments. True when an
// instance of this user answered the connection (the reply may still be
// lost to the time-out, which does not change the outcome).
bool SendHandover(const std::string& socketPath, std::string_view launchArgs) {
  sockaddr_un address {};
  if (!FillAddress(socketPath, address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandoverTimeoutMs);
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!connected && (errno == EAGAIN || errno == EINPROGRESS)) {
    pollfd p {fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    connected = ::poll(&p, 1, MillisecondsLeft(deadline)) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected || !PeerIsThisUser(fd)) {
    ::close(fd);
    return false;
  }
  const std::string message = EncodeHandover(launchArgs);
  std::size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    pollfd p {fd, POLLOUT, 0};
    if (n < 0 && errno == EAGAIN && ::poll(&p, 1, MillisecondsLeft(deadline)) == 1) continue;
    break;
  }
  if (sent == message.size()) {
    pollfd p {fd, POLLIN, 0};
    char ack = 0;
    if (::poll(&p, 1, MillisecondsLeft(deadline)) == 1) (void)!::recv(fd, &ack, 1, 0);
  }
  ::close(fd);
  return true;
}

}  // namespace

// One incoming hand-over, read without blocking the main loop.
struct InstanceChannel::Connection {
  InstanceChannel* owner = nullptr;
  int fd = -1;
  unsigned int readSource = 0;
  unsigned int timeoutSource = 0;
  HandoverDecoder decoder;

  ~Connection() {
    if (readSource) g_source_remove(readSource);
    if (timeoutSource) g_source_remove(timeoutSource);
    if (fd >= 0) ::close(fd);
  }

  static gboolean OnReadable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<Connection*>(data);
    char buffer[4096];
    while (true) {
      const ssize_t n = ::recv(self->fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
      if (n <= 0) break;  // closed or failed before the message was whole
      if (self->decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n))) !=
          HandoverDecoder::State::NeedMore)
        break;
    }
    self->readSource = 0;  // returning G_SOURCE_REMOVE below
    if (self->decoder.state() == HandoverDecoder::State::Complete) {
      (void)!::send(self->fd, &kHandoverAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::string text = self->decoder.text();
      auto callback = self->owner->onLaunchArgs_;
      delete self;
      if (callback) callback(std::move(text));
    } else {
      delete self;
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean OnTimeout(gpointer data) {
    auto* self = static_cast<Connection*>(data);
    self->timeoutSource = 0;
    delete self;
    return G_SOURCE_REMOVE;
  }
};

std::unique_ptr<InstanceChannel> InstanceChannel::Claim(std::string_view instanceName, std::string_view launchArgs,
                                                        Outcome& outcome) {
  outcome = Outcome::Unprotected;
  const std::size_t dot = instanceName.rfind('.');
  const std::string folder =
      PrivateRuntimeFolder(dot == std::string_view::npos ? instanceName : instanceName.substr(dot + 1));
  if (folder.empty()) return nullptr;
  std::unique_ptr<InstanceChannel> channel(new InstanceChannel());
  channel->socketPath_ = folder + "/" + std::string(instanceName);
  sockaddr_un probe {};
  if (!FillAddress(channel->socketPath_, probe)) return nullptr;

  const std::string lockPath = channel->socketPath_ + ".lock";
  channel->lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (channel->lockFd_ < 0) return nullptr;
  if (::flock(channel->lockFd_, LOCK_EX | LOCK_NB) == 0) {
    // First instance. A socket file left by an instance that died is stale.
    ::unlink(channel->socketPath_.c_str());
    outcome = Outcome::Primary;
    return channel;
  }
  if (SendHandover(channel->socketPath_, launchArgs)) outcome = Outcome::HandedOver;
  return nullptr;
}

InstanceChannel::~InstanceChannel() {
  if (listenSource_) g_source_remove(listenSource_);
  if (restSource_) g_source_remove(restSource_);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
  }
  if (lockFd_ >= 0) ::close(lockFd_);
}

void InstanceChannel::Listen(std::function<void(std::string)> onLaunchArgs) {
  if (listenFd_ >= 0) return;
  onLaunchArgs_ = std::move(onLaunchArgs);
  sockaddr_un address {};
  if (!FillAddress(socketPath_, address)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  ::unlink(socketPath_.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  listenFd_ = fd;
  WatchListener();
}

void InstanceChannel::WatchListener() {
  listenSource_ = g_unix_fd_add(
      listenFd_, G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<InstanceChannel*>(data);
        if (self->Accept()) return G_SOURCE_CONTINUE;
        self->listenSource_ = 0;  // returning G_SOURCE_REMOVE
        self->RestListener();
        return G_SOURCE_REMOVE;
      },
      this);
}

void InstanceChannel::RestListener() {
  restSource_ = g_timeout_add(
      kListenerRestMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<InstanceChannel*>(data);
        self->restSource_ = 0;  // returning G_SOURCE_REMOVE
        self->WatchListener();
        return G_SOURCE_REMOVE;
      },
      this);
}

bool InstanceChannel::Accept() {
  while (true) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // EAGAIN: nothing more is pending. Anything else (EMFILE, ENFILE,
      // ENOBUFS, ENOMEM) leaves the connection queued: rest before retrying.
      return errno == EAGAIN;
    }
    if (!PeerIsThisUser(fd)) {
      ::close(fd);
      continue;
    }
    auto* connection = new Connection();
    connection->owner = this;
    connection->fd = fd;
    connection->readSource =
        g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Connection::OnReadable, connection);
    connection->timeoutSource = g_timeout_add(kHandoverTimeoutMs, &Connection::OnTimeout, connection);
  }
}

}  // namespace WebView2ToolHost
