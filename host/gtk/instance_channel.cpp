/*
 * Lets one instance per name run and passes the arguments of later starts to it over a local
 * socket. Claim decides by an exclusive lock file: the holder becomes Primary and later calls
 * Listen, while another process connects, sends its arguments and folder and gets no channel. In
 * the Primary, the main loop accepts connections, and a Connection collects one message,
 * acknowledges it and runs the callback. Source ids are zeroed before a handler returns
 * G_SOURCE_REMOVE, so that no destructor removes them again.
 */
#include "host/gtk/instance_channel.h"

#include <glib-unix.h>
#include <glib.h>

#include <chrono>

#include "host/gtk/user_folders.h"
#include "host/handover.h"
#include "platform/local_stream.h"

namespace quarrow::host {

namespace {

constexpr int kHandoverTimeoutMs = 2000;
// How long the listener rests when accept() finds no descriptor or memory:
// a pending connection keeps the socket readable, and polling it again at
// once would spin the main loop until something else frees a descriptor.
constexpr unsigned int kListenerRestMs = 200;

// Connects to the running instance and sends the arguments. True when an
// instance of this user answered the connection (the reply may still be
// lost to the time-out, which does not change the outcome).
bool SendHandover(const std::string& socketPath, std::string_view launchArgs, std::string_view folder) {
  // One deadline covers connecting, sending and waiting for the reply, so the three together take
  // about 2000 ms at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHandoverTimeoutMs);
  const quarrow::OwnedFd fd = quarrow::platform::ConnectToOwnUser(socketPath, deadline);
  if (!fd.valid()) return false;
  if (quarrow::platform::SendAllBefore(fd.get(), EncodeHandover(launchArgs, folder), deadline)) {
    quarrow::platform::AwaitOneByte(fd.get(), deadline);
  }
  return true;
}

}  // namespace

// One incoming hand-over, read without blocking the main loop.
struct InstanceChannel::Connection {
  // Lives on the heap and deletes itself, in OnReadable when the reading is over or in OnTimeout.
  InstanceChannel* owner = nullptr;
  quarrow::OwnedFd fd;
  unsigned int readSource = 0;
  unsigned int timeoutSource = 0;
  HandoverDecoder decoder;

  // Removes whichever source is still attached, so neither handler can run on a deleted
  // connection.
  ~Connection() {
    if (readSource) g_source_remove(readSource);
    if (timeoutSource) g_source_remove(timeoutSource);
  }

  static gboolean OnReadable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<Connection*>(data);
    char buffer[4096];
    // Reads until the socket would block, the peer ends or the decoder needs no more. A message in
    // several pieces is joined by the decoder across calls.
    while (true) {
      std::size_t count = 0;
      const auto outcome = quarrow::platform::ReceiveSome(self->fd.get(), buffer, sizeof buffer, count);
      if (outcome == quarrow::platform::ReceiveOutcome::WouldBlock) return G_SOURCE_CONTINUE;
      if (outcome == quarrow::platform::ReceiveOutcome::Ended) break;  // before the message was whole
      if (self->decoder.Feed(std::string_view(buffer, count)) != HandoverDecoder::State::NeedMore) break;
    }
    self->readSource = 0;  // returning G_SOURCE_REMOVE below
    if (self->decoder.state() == HandoverDecoder::State::Complete) {
      quarrow::platform::SendByteNoWait(self->fd.get(), kHandoverAck);
      std::string text = self->decoder.text();
      std::string folder = self->decoder.folder();
      // Text, folder and callback are taken out first because the connection is deleted before the
      // callback runs.
      auto callback = self->owner->onLaunchArgs_;
      delete self;
      if (callback) callback(std::move(text), std::move(folder));
    } else {
      delete self;
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean OnTimeout(gpointer data) {
    auto* self = static_cast<Connection*>(data);
    // GLib drops this source on return, so the destructor must find 0 here; it still removes the
    // read source.
    self->timeoutSource = 0;
    delete self;
    return G_SOURCE_REMOVE;
  }
};

std::unique_ptr<InstanceChannel> InstanceChannel::Claim(std::string_view instanceName, std::string_view launchArgs,
                                                        Outcome& outcome, std::string_view launchFolder) {
  // The result of the early returns below, and also of a hand-over that nobody answered: the
  // caller then has no channel and no proof of a running instance.
  outcome = Outcome::Unprotected;
  const std::size_t dot = instanceName.rfind('.');
  const std::string folder =
      PrivateRuntimeFolder(dot == std::string_view::npos ? instanceName : instanceName.substr(dot + 1));
  if (folder.empty()) return nullptr;
  std::unique_ptr<InstanceChannel> channel(new InstanceChannel());
  channel->socketPath_ = folder + "/" + std::string(instanceName);
  if (!quarrow::platform::FitsSocketPath(channel->socketPath_)) return nullptr;

  bool held = false;
  // held tells whether this process got the lock. A valid descriptor without it means that another
  // process has it.
  channel->lock_ = quarrow::platform::OpenExclusiveLock(channel->socketPath_ + ".lock", held);
  if (!channel->lock_.valid()) return nullptr;
  if (held) {
    // First instance. A socket file left by an instance that died is stale.
    quarrow::platform::RemovePath(channel->socketPath_);
    outcome = Outcome::Primary;
    return channel;
  }
  if (SendHandover(channel->socketPath_, launchArgs, launchFolder)) outcome = Outcome::HandedOver;
  return nullptr;
}

InstanceChannel::~InstanceChannel() {
  if (listenSource_) g_source_remove(listenSource_);
  if (restSource_) g_source_remove(restSource_);
  if (listener_.valid()) {
    // A valid listener shows that the socket file is this channel's own; a channel that never
    // listened leaves the path alone.
    listener_.reset();
    quarrow::platform::RemovePath(socketPath_);
  }
  // Released last: a new instance can claim the name only after the old socket file is gone, so
  // its own file is not removed here.
  lock_.reset();
}

void InstanceChannel::Listen(std::function<void(std::string, std::string)> onLaunchArgs) {
  // A second call changes nothing, not even the callback.
  if (listener_.valid()) return;
  onLaunchArgs_ = std::move(onLaunchArgs);
  listener_ = quarrow::platform::ListenAt(socketPath_);
  if (listener_.valid()) WatchListener();
}

void InstanceChannel::WatchListener() {
  listenSource_ = g_unix_fd_add(
      listener_.get(), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<InstanceChannel*>(data);
        // Accept answers false on a shortage. The watch is then removed and RestListener sets it
        // up again after 200 ms, so one of listenSource_ and restSource_ is active at a time.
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
  // Takes the waiting connections in one go and leaves the loop when none is left or resources run
  // short.
  while (true) {
    quarrow::OwnedFd fd;
    switch (quarrow::platform::AcceptFromOwnUser(listener_.get(), fd)) {
      case quarrow::platform::AcceptOutcome::Drained: return true;
      case quarrow::platform::AcceptOutcome::Shortage: return false;
      case quarrow::platform::AcceptOutcome::Accepted: break;
    }
    auto* connection = new Connection();
    connection->owner = this;
    connection->fd = std::move(fd);
    // Hang-up and error wake the reader too, so a peer that goes away early is noticed before the
    // time-out.
    connection->readSource = g_unix_fd_add(connection->fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                           &Connection::OnReadable, connection);
    // Limits the whole message, not each read: a sender that trickles bytes is still dropped after
    // 2000 ms.
    connection->timeoutSource = g_timeout_add(kHandoverTimeoutMs, &Connection::OnTimeout, connection);
  }
}

}  // namespace quarrow::host
