#include "host/gtk/launch_handover.h"

#include "host/page_assembly.h"
#include "host/web_messages.h"

namespace quarrow::host {

void LaunchHandover::Listen(std::function<void()> handedOver) {
  if (!channel_) return;
  handedOver_ = std::move(handedOver);
  channel_->Listen([this](std::string args) { Receive(std::move(args)); });
}

void LaunchHandover::SendLaunch(bool force) {
  if (!page_.IsAlive() || (sent_ && !force)) return;
  sent_ = true;
  page_.PostJson(LaunchMessage(args_));
}

void LaunchHandover::Receive(std::string args) {
  args_ = std::move(args);
  page_.RunScript(LaunchArgsScript(args_));
  SendLaunch(true);
  handedOver_();
}

}  // namespace quarrow::host
