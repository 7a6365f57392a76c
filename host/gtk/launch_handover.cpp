/*
 * Collects launch paths in pendingPaths_ until the page is alive to take them, so paths from
 * several starts can go out in one message.
 */
#include "host/gtk/launch_handover.h"

#include "host/launch_paths.h"
#include "host/page_assembly.h"
#include "host/web_messages.h"

namespace quarrow::host {

// args_ is declared before pendingPaths_, so it is already filled when LaunchPaths reads it.
LaunchHandover::LaunchHandover(std::string launchArgs, std::string folder, PageView& page)
    : args_(std::move(launchArgs)), pendingPaths_(LaunchPaths(args_, folder)), page_(page) {}

void LaunchHandover::Listen(std::function<void()> handedOver) {
  if (!channel_) return;
  handedOver_ = std::move(handedOver);
  channel_->Listen([this](std::string args, std::string folder) { Receive(std::move(args), std::move(folder)); });
}

void LaunchHandover::SendLaunch(bool force) {
  if (!page_.IsAlive() || (sent_ && !force)) return;
  sent_ = true;
  page_.PostJson(LaunchMessage(args_, pendingPaths_));
  pendingPaths_.clear();
}

void LaunchHandover::Receive(std::string args, std::string folder) {
  args_ = std::move(args);
  for (std::string& path : LaunchPaths(args_, folder)) pendingPaths_.push_back(std::move(path));
  page_.RunScript(LaunchArgsScript(args_));
  // Forced, since sent_ may be set already; without a live page the paths stay pending.
  SendLaunch(true);
  handedOver_();
}

}  // namespace quarrow::host
