// The listening side of the media host: owns the loopback socket, accepts
// connections itself and hands each to the HTTP server, so that
//  - a failed accept (no descriptor left, no memory) pauses accepting for a
//    moment instead of ending it for good;
//  - at most MediaConnectionLimits::maxConnections stay open: a new
//    connection beyond that closes the one that has been quiet longest;
//  - a connection that does not deliver its request head in time, or
//    stops taking the answer, is closed.
//
// Main thread only, on the thread-default main context of the caller of
// Listen.
#pragma once

#include <cstdint>
#include <memory>

#include "host/media_connection_table.h"

typedef struct _SoupServer SoupServer;

namespace quarrow::host {

class MediaListener {
 public:
  explicit MediaListener(MediaConnectionLimits limits);
  ~MediaListener();
  MediaListener(const MediaListener&) = delete;
  MediaListener& operator=(const MediaListener&) = delete;

  // Listens on 127.0.0.1 on a free port and feeds server (which must
  // outlive Close). The port, or 0 when no socket could be had.
  uint16_t Listen(SoupServer* server);
  // Stops accepting and closes every connection still open.
  void Close();
  // Connections currently counted against the limit.
  std::size_t OpenConnections() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace quarrow::host
