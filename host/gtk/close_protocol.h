// The close protocol. When the page is to be asked first, it gets the
// chance to save its state ("close-ready" or "close-cancel" answer, or the
// close time-out runs out); then running work is stopped, placement and
// zoom are saved, and the window goes once the control lane has drained
// (or a back-stop timer fires).
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "host/gtk/main_window.h"
#include "host/gtk/page_view.h"
#include "host/gtk/window_memory.h"
#include "host/host_config.h"
#include "host/task_runner.h"

namespace quarrow::host {

class CloseProtocol {
 public:
  CloseProtocol(const HostConfig& config, MainWindow& window, PageView& page, WindowMemory& memory)
      : config_(config), window_(window), page_(page), memory_(memory) {}
  CloseProtocol(const CloseProtocol&) = delete;
  CloseProtocol& operator=(const CloseProtocol&) = delete;

  void AttachRunner(std::shared_ptr<TaskRunner> runner) { runner_ = std::move(runner); }

  // The close button, the desktop or the page asks to close.
  void Request();
  // The page has saved its state.
  void PageReady();
  // The page keeps the window open.
  void PageCanceled();
  // Closes now, without asking the page.
  void Run();
  // The window is gone.
  void WindowGone();
  // After the main loop: a drain that ends later finds nothing to finish.
  void Detach() { *self_ = nullptr; }

 private:
  void Finished();

  const HostConfig& config_;
  MainWindow& window_;
  PageView& page_;
  WindowMemory& memory_;
  std::shared_ptr<TaskRunner> runner_;
  // Points at this protocol until Detach; the drain thread, which may
  // outlive the host, reaches it only through here, on the main loop.
  std::shared_ptr<CloseProtocol*> self_ = std::make_shared<CloseProtocol*>(this);
  bool requested_ = false;
  bool closing_ = false;
  guint timer_ = 0;
};

}  // namespace quarrow::host
