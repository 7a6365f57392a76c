// The page's way to the media server: it maps folders for audio, video
// and images and answers each mapFolder message.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/gtk/media_server.h"

namespace quarrow::host {

class MediaBridge {
 public:
  // mediaHost: the host name the page's replies carry ("" means media.local).
  explicit MediaBridge(const std::string& mediaHost) : mediaHost_(mediaHost.empty() ? "media.local" : mediaHost) {}

  // Starts the server, once the web view exists.
  void Start();
  void Stop();

  // answer gets the reply for the page, at once when the server was never
  // started, else later on the main loop.
  void MapFolder(const std::string& id, std::string path, std::function<void(const std::string& reply)> answer);

 private:
  std::string mediaHost_;
  std::unique_ptr<MediaServer> server_;
};

}  // namespace quarrow::host
