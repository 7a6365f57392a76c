/*
 * Accepts loopback connections itself and hands them to a libsoup server, so that it can limit
 * their number and end slow or idle ones. Adopt gives each socket an id and enters it in table,
 * connections and byPeer; Forget removes it from all three. Requests are traced back to their
 * connection through the peer name, and their progress is reported to the table. A sweep timer
 * drops what the table calls expired. The accept, retry and sweep sources run on the
 * thread-default context of the Listen call.
 */
#include "host/gtk/media_listener.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace quarrow::host {
namespace {

// After a failed accept (typically no descriptor left) the listening socket
// stays readable; accepting resumes after this pause instead of spinning.
constexpr guint kAcceptRetryMs = 100;
// Connections the kernel queues before accept: long enough that ordinary
// bursts are not refused, short enough that a request arriving after a
// flood waits behind little of it.
constexpr gint kListenBacklog = 256;
// Connections taken per wake-up, so that a flood does not starve the
// requests already being read.
constexpr int kAcceptsPerWakeUp = 32;

using Clock = MediaConnectionTable::Clock;
using Id = MediaConnectionTable::Id;

// Connections are matched to messages by the client's address and port,
// which are unique among open loopback connections.
std::string PeerName(GSocketAddress* address) {
  // A missing address gives an empty name, which Adopt never indexes, so IdOf finds no connection
  // for it.
  if (address == nullptr) return {};
  gchar* text = g_socket_connectable_to_string(G_SOCKET_CONNECTABLE(address));
  std::string name = text != nullptr ? text : "";
  g_free(text);
  return name;
}

// Detaches the source and releases the reference held here; clearing the pointer makes a second
// call harmless.
void DestroySource(GSource*& source) {
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace

// Shared, so that callbacks held by the server library can keep a weak Ref: once the Core is gone,
// lock() gives null and they do nothing.
struct MediaListener::Core : std::enable_shared_from_this<Core> {
  struct Connection {
    GSocket* socket = nullptr;  // reference held
    std::string peer;
  };
  // Callback data that must not keep the listener alive.
  struct Ref {
    std::weak_ptr<Core> core;
    Id id = 0;
  };

  explicit Core(MediaConnectionLimits l) : limits(l), table(l) {}
  ~Core() { Close(); }

  MediaConnectionLimits limits;
  MediaConnectionTable table;
  SoupServer* server = nullptr;  // not owned
  GMainContext* context = nullptr;
  GSocket* listening = nullptr;
  GSource* acceptSource = nullptr;
  GSource* retrySource = nullptr;
  GSource* sweepSource = nullptr;
  gulong requestReadHandler = 0;
  std::unordered_map<Id, Connection> connections;
  std::unordered_map<std::string, Id> byPeer;

  // The sources get a bare this, which holds because Close destroys them before the Core goes.
  void Attach(GSource* source, GSourceFunc callback) {
    g_source_set_callback(source, callback, this, nullptr);
    g_source_attach(source, context);
  }

  void ArmAccept() {
    acceptSource = g_socket_create_source(listening, G_IO_IN, nullptr);
    GSocketSourceFunc onReadable = [](GSocket*, GIOCondition, gpointer data) -> gboolean {
      return static_cast<Core*>(data)->AcceptSome();
    };
    // A socket source calls its callback with the socket and condition
    // first, as GSocketSourceFunc.
    Attach(acceptSource, G_SOURCE_FUNC(onReadable));
  }

  void PauseAccepting() {
    // This runs inside the source's own callback; GLib holds a reference during dispatch, so it
    // can be destroyed here.
    DestroySource(acceptSource);
    retrySource = g_timeout_source_new(kAcceptRetryMs);
    Attach(retrySource, [](gpointer data) -> gboolean {
      auto* self = static_cast<Core*>(data);
      DestroySource(self->retrySource);
      self->ArmAccept();
      return G_SOURCE_REMOVE;
    });
  }

  // With 40 connections waiting, one wake-up takes 32; the socket stays readable, so the next one
  // takes the other 8.
  gboolean AcceptSome() {
    for (int i = 0; i < kAcceptsPerWakeUp; ++i) {
      GError* error = nullptr;
      GSocket* socket = g_socket_accept(listening, nullptr, &error);
      if (socket == nullptr) {
        // An empty queue reports WOULD_BLOCK only because Listen made the socket non-blocking; any
        // other error leads to the pause.
        const bool drained = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
        g_error_free(error);
        if (drained) return G_SOURCE_CONTINUE;
        PauseAccepting();
        return G_SOURCE_REMOVE;
      }
      Adopt(socket);
    }
    return G_SOURCE_CONTINUE;
  }

  // Takes over the reference to socket.
  void Adopt(GSocket* socket) {
    // The victim goes before the new connection is added, so the table never holds both.
    if (const std::optional<Id> victim = table.VictimForNewConnection()) Drop(*victim);
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, TRUE, nullptr);
    const Id id = table.Add(Clock::now());
    GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
    GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
    Connection& connection = connections[id];
    connection.socket = socket;
    connection.peer = PeerName(remote);
    if (!connection.peer.empty()) byPeer[connection.peer] = id;

    GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
    // The server library lets go of the stream when it is done with the
    // connection, whoever ended it.
    g_object_weak_ref(
        G_OBJECT(stream),
        [](gpointer data, GObject*) {
          // The notification comes once, so it takes back and frees the Ref.
          const std::unique_ptr<Ref> ref(static_cast<Ref*>(data));
          if (const std::shared_ptr<Core> core = ref->core.lock()) core->Forget(ref->id);
        },
        new Ref{weak_from_this(), id});
    // After a failure Drop forgets the id, and the stream's weak callback may forget it again;
    // Forget allows for that.
    if (!soup_server_accept_iostream(server, G_IO_STREAM(stream), local, remote, nullptr)) Drop(id);
    g_object_unref(stream);
    if (local != nullptr) g_object_unref(local);
    if (remote != nullptr) g_object_unref(remote);
    ArmSweep();
  }

  // Ends a connection: the server library sees the end of the stream and
  // cleans up; the slot is free at once.
  void Drop(Id id) {
    const auto it = connections.find(id);
    // Shut down rather than closed, because the stream may still be using the socket.
    if (it != connections.end()) g_socket_shutdown(it->second.socket, TRUE, TRUE, nullptr);
    Forget(id);
  }

  // Can run twice for one id, from Drop and then from the stream's end, so table.Remove must
  // accept an id that is already gone.
  void Forget(Id id) {
    table.Remove(id);
    const auto it = connections.find(id);
    if (it == connections.end()) return;
    const auto peer = byPeer.find(it->second.peer);
    // A peer name may have passed to a newer connection: if id 9 took over the name of id 7,
    // forgetting 7 must leave the entry of 9.
    if (peer != byPeer.end() && peer->second == id) byPeer.erase(peer);
    g_object_unref(it->second.socket);
    connections.erase(it);
  }

  std::optional<Id> IdOf(SoupServerMessage* msg) const {
    const auto it = byPeer.find(PeerName(soup_server_message_get_remote_address(msg)));
    if (it == byPeer.end()) return std::nullopt;
    return it->second;
  }

  void OnRequestRead(SoupServerMessage* msg) {
    const std::optional<Id> id = IdOf(msg);
    if (!id) return;
    table.RequestRead(*id, Clock::now());
    // Each written piece of a response counts as activity, so a long transfer is not taken for an
    // idle connection. The closure owns the Ref and deletes it with the handler.
    g_signal_connect_data(
        msg, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage*, guint, gpointer data) {
          const auto* ref = static_cast<Ref*>(data);
          if (const std::shared_ptr<Core> core = ref->core.lock()) core->table.Touch(ref->id, Clock::now());
        }),
        new Ref{weak_from_this(), *id}, [](gpointer data, GClosure*) { delete static_cast<Ref*>(data); },
        GConnectFlags(0));
  }

  // One sweep source at most, and only while there are connections; Adopt starts it again when
  // needed.
  void ArmSweep() {
    if (sweepSource != nullptr || table.Size() == 0) return;
    const auto shortest = std::min(limits.requestHeadTimeout, limits.idleTimeout);
    // A quarter of the shorter limit, kept within 10 to 1000 ms: 2000 gives 500, 10000 gives 1000.
    // A connection can thus outlast its limit by about one tick.
    const auto tick = std::clamp<int64_t>(shortest.count() / 4, 10, 1000);
    sweepSource = g_timeout_source_new(static_cast<guint>(tick));
    Attach(sweepSource, [](gpointer data) -> gboolean {
      auto* self = static_cast<Core*>(data);
      for (const Id id : self->table.Expired(Clock::now())) self->Drop(id);
      if (self->table.Size() != 0) return G_SOURCE_CONTINUE;
      // Returning G_SOURCE_REMOVE destroys the source, so only the reference is released; the null
      // lets ArmSweep make a new one.
      g_source_unref(self->sweepSource);
      self->sweepSource = nullptr;
      return G_SOURCE_REMOVE;
    });
  }

  // Returns the port, or 0 on failure, in which case nothing is kept.
  uint16_t Listen(SoupServer* target) {
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    if (socket == nullptr) return 0;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the kernel pick a free port, which is read back below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_socket_set_listen_backlog(socket, kListenBacklog);
    const bool listens = g_socket_bind(socket, address, FALSE, nullptr) && g_socket_listen(socket, nullptr);
    g_object_unref(address);
    g_object_unref(loopback);
    uint16_t port = 0;
    if (listens) {
      if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
      }
    }
    if (port == 0) {
      g_object_unref(socket);
      return 0;
    }
    g_socket_set_blocking(socket, FALSE);
    listening = socket;
    server = target;
    context = g_main_context_ref_thread_default();
    requestReadHandler = g_signal_connect_swapped(
        server, "request-read", G_CALLBACK(+[](Core* self, SoupServerMessage* msg) { self->OnRequestRead(msg); }),
        this);
    ArmAccept();
    return port;
  }

  // The sources go first, so that no accept or sweep runs during the teardown. The server is not
  // owned and must still exist here for its handler to be disconnected. Calling this again does
  // nothing.
  void Close() {
    DestroySource(acceptSource);
    DestroySource(retrySource);
    DestroySource(sweepSource);
    if (requestReadHandler != 0) g_signal_handler_disconnect(server, requestReadHandler);
    requestReadHandler = 0;
    server = nullptr;
    if (listening != nullptr) {
      g_socket_close(listening, nullptr);
      g_object_unref(listening);
      listening = nullptr;
    }
    while (!connections.empty()) Drop(connections.begin()->first);
    if (context != nullptr) g_main_context_unref(context);
    context = nullptr;
  }
};

MediaListener::MediaListener(MediaConnectionLimits limits) : core_(std::make_shared<Core>(limits)) {}

// Closed explicitly, since a callback that has locked its Ref could keep the Core alive a little
// longer.
MediaListener::~MediaListener() { core_->Close(); }

uint16_t MediaListener::Listen(SoupServer* server) {
  // Ends an earlier Listen first, so that its socket, handler and connections are not left behind.
  core_->Close();
  return core_->Listen(server);
}

void MediaListener::Close() { core_->Close(); }

std::size_t MediaListener::OpenConnections() const { return core_->table.Size(); }

}  // namespace quarrow::host
