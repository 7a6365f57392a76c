// ToolHost: the one host object of the graphical face. It makes the parts
// (main window with its splash, page view, message router, close protocol,
// remembered window values, launch hand-over, media bridge, task runner)
// and wires each one's events to the others; it keeps no state of its own
// beyond them. Everything here runs on the GTK main thread; other threads
// reach it only through the main loop (task results, the end of the close
// drain).
#pragma once

#include <memory>
#include <string>

#include "host/gtk/close_protocol.h"
#include "host/gtk/instance_channel.h"
#include "host/gtk/launch_handover.h"
#include "host/gtk/main_window.h"
#include "host/gtk/media_bridge.h"
#include "host/gtk/message_router.h"
#include "host/gtk/page_view.h"
#include "host/gtk/task_result_relay.h"
#include "host/gtk/window_memory.h"
#include "host/gtk/window_theme.h"
#include "host/host_config.h"
#include "host/host_names.h"
#include "host/task_runner.h"

namespace quarrow::host {

class ToolHost {
 public:
  ToolHost(const HostConfig& config, HostNames names, std::string exePath);
  ToolHost(const ToolHost&) = delete;
  ToolHost& operator=(const ToolHost&) = delete;

  void SetInstanceChannel(std::unique_ptr<InstanceChannel> channel) { launch_.SetChannel(std::move(channel)); }

  // Page assembly, web view and its load, window, splash, runner, main
  // loop, teardown.
  // 0 after the loop ended, 1 when the main window cannot be made.
  int RunMainWindowSequence();

 private:
  void StartPageLoad();

  const HostConfig config_;
  const HostNames names_;
  const std::string defaultTitle_;
  WindowMemory memory_;
  WindowTheme theme_;
  PageView page_;
  MainWindow window_;
  CloseProtocol close_;
  LaunchHandover launch_;
  MediaBridge media_;
  // Shared with the close drain thread, which may still wait on it when
  // the host is gone.
  std::shared_ptr<TaskRunner> runner_;
  TaskResultRelay results_;
  MessageRouter router_;
};

}  // namespace quarrow::host
