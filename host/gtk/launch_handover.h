// The launch arguments the page sees, and the hand-over of new ones from a
// second start through the instance channel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/gtk/instance_channel.h"
#include "host/gtk/page_view.h"

namespace quarrow::host {

class LaunchHandover {
 public:
  LaunchHandover(std::string launchArgs, PageView& page) : args_(std::move(launchArgs)), page_(page) {}
  LaunchHandover(const LaunchHandover&) = delete;
  LaunchHandover& operator=(const LaunchHandover&) = delete;

  void SetChannel(std::unique_ptr<InstanceChannel> channel) { channel_ = std::move(channel); }
  // Starts taking hand-overs (once the main window exists); handedOver runs
  // on the main loop after the page has the new arguments.
  void Listen(std::function<void()> handedOver);

  const std::string& Args() const { return args_; }
  // The launch message to the page: once, unless forced.
  void SendLaunch(bool force);

 private:
  void Receive(std::string args);

  std::string args_;
  PageView& page_;
  bool sent_ = false;
  std::unique_ptr<InstanceChannel> channel_;
  std::function<void()> handedOver_;
};

}  // namespace quarrow::host
