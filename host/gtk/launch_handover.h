// The launch arguments the page sees, and the hand-over of new ones from a
// second start through the instance channel. The paths a start brings go
// to the page to be queried: those of the first start once the page has
// painted, those of each later start as they arrive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/gtk/instance_channel.h"
#include "host/gtk/page_view.h"

namespace quarrow::host {

class LaunchHandover {
 public:
  // folder: this start's current folder, which relative launch paths are below.
  LaunchHandover(std::string launchArgs, std::string folder, PageView& page);
  LaunchHandover(const LaunchHandover&) = delete;
  LaunchHandover& operator=(const LaunchHandover&) = delete;

  void SetChannel(std::unique_ptr<InstanceChannel> channel) { channel_ = std::move(channel); }
  // Starts taking hand-overs (once the main window exists); handedOver runs
  // on the main loop after the page has the new arguments.
  void Listen(std::function<void()> handedOver);

  const std::string& Args() const { return args_; }
  // The launch message to the page: once, unless forced. It carries the
  // paths not yet sent, so a hand-over that comes before the page can take
  // it adds to the first start's paths instead of replacing them.
  void SendLaunch(bool force);

 private:
  void Receive(std::string args, std::string folder);

  std::string args_;
  std::vector<std::string> pendingPaths_;
  PageView& page_;
  bool sent_ = false;
  std::unique_ptr<InstanceChannel> channel_;
  std::function<void()> handedOver_;
};

}  // namespace quarrow::host
