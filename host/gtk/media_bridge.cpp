/*
 * Passes the page's folder requests to a MediaServer and turns its results into reply messages.
 */
#include "host/gtk/media_bridge.h"

#include "base/messages.h"
#include "host/web_messages.h"

namespace quarrow::host {

void MediaBridge::Start() {
  server_ = std::make_unique<MediaServer>();
  server_->Start();
}

void MediaBridge::Stop() {
  // server_ is kept, so later requests still go to it and not to the not-ready reply.
  if (server_) server_->Stop();
}

void MediaBridge::MapFolder(const std::string& id, std::string path,
                            std::function<void(const std::string& reply)> answer) {
  if (!server_) {
    answer(MapFolderReply(id, false, mediaHost_, "", quarrow::messages::MediaChannelNotReady()));
    return;
  }
  // id and answer are held by value, as the result can arrive after this call returns.
  server_->MapFolder(std::move(path), [this, id, answer = std::move(answer)](const MediaMapResult& result) {
    answer(MapFolderReply(id, result.ok, mediaHost_, result.baseUrl, result.message));
  });
}

}  // namespace quarrow::host
