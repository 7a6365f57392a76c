// The messages the page posts to the host, each with its handler in one
// table: window chrome, theme and border colours, the close handshake,
// commands for the task runner, dialogs, the desktop, the clipboard, window
// preferences and media folders.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/gtk/close_protocol.h"
#include "host/gtk/launch_handover.h"
#include "host/gtk/main_window.h"
#include "host/gtk/media_bridge.h"
#include "host/gtk/page_view.h"
#include "host/gtk/window_memory.h"
#include "host/gtk/window_theme.h"
#include "host/task_runner.h"

namespace quarrow::host {

// What the page's messages act on.
struct RoutedParts {
  MainWindow& window;
  PageView& page;
  WindowTheme& theme;
  WindowMemory& memory;
  CloseProtocol& close;
  LaunchHandover& launch;
  MediaBridge& media;
  // Empty until the runner has started.
  const std::shared_ptr<TaskRunner>& runner;
};

class MessageRouter {
 public:
  MessageRouter(RoutedParts parts, std::string exePath);

  // A message from the page: string messages go to their handler; object
  // messages are ignored (only the page's file drop is one, and its File
  // objects cannot carry paths; desktop drops arrive natively instead).
  void Route(std::string_view text, bool isString);

  // The handlers' view of the host.
  const RoutedParts& Parts() const { return parts_; }
  const std::string& ExePath() const { return exePath_; }
  const std::string& ExeFolder() const { return exeFolder_; }

 private:
  RoutedParts parts_;
  std::string exePath_;
  std::string exeFolder_;
};

}  // namespace quarrow::host
