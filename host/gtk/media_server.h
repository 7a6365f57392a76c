// The media host of the graphical face: a small HTTP server on the loopback
// interface that lets audio, video and image elements of the page read files
// from folders the page has mapped, with byte ranges for seeking.
//
// The web view cannot play media from the page's own custom URI scheme, so
// media travel over plain HTTP on 127.0.0.1 instead. Every URL carries a
// random token made fresh for each run, so other local programs and other
// web pages cannot read through the server:
//
//   http://127.0.0.1:PORT/<token>/<key>/<relative path, percent-encoded>
//
// Use, on the GTK main thread only (the server runs on the thread-default
// main context of the thread that calls Start):
//
//   MediaServer media;
//   media.Start();                        // false: not running; MapFolder
//                                         // then answers "媒体通道尚未就绪"
//   media.MapFolder(path, [](const MediaMapResult& r) {
//     // reply to the page's mapFolder message: ok → "host" is the
//     // configured mediaHost name and "baseUrl" is r.baseUrl; not ok →
//     // "message" is r.message
//   });
//   media.Stop();                         // at shutdown: forgets every
//                                         // mapping and closes the port
//
// File-system work (stat, realpath, open, reads) runs on worker threads, so
// a slow or hung mount never stalls the main loop; bodies are streamed in
// chunks and never read whole. Connections are bounded in number and time
// (MediaConnectionLimits) and carry one request each.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/media_connection_table.h"

namespace quarrow::host {

struct MediaMapResult {
  bool ok = false;
  std::string baseUrl;  // ok: ends with '/'; the page appends the relative path
  std::string message;  // not ok: the fixed text for the page
};

class MediaServer {
 public:
  using MapDone = std::function<void(const MediaMapResult&)>;

  explicit MediaServer(MediaConnectionLimits limits = {});
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // Listens on 127.0.0.1 on a free port with a new token. False when the
  // token or the socket cannot be had. Calling it again while running does
  // nothing and returns true.
  bool Start();
  bool IsRunning() const;
  uint16_t Port() const;
  // "http://127.0.0.1:PORT/<token>/" while running, else empty.
  std::string Origin() const;

  // Maps the folder named by path (or the folder of the file it names).
  // done runs later on the main loop with the outcome; it is not called
  // when the server is destroyed first. The same folder always gets the
  // same base URL.
  void MapFolder(std::string path, MapDone done);

  // Stops listening and forgets every mapping.
  void Stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quarrow::host
