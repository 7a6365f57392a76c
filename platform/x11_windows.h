// Top-level X11 client windows of a process (by _NET_WM_PID).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace quarrow::platform {

// The processes owning a viewable top-level client window on the display
// in $DISPLAY, as one walk of the window tree saw them. The walk happens at
// the first question, so an object nobody asks connects to no display; a
// query keeps one for all its holders (often hundreds, asked from several
// threads) instead of one connection per holder. Without a display no
// process has a window.
class ViewableWindows {
 public:
  ViewableWindows() = default;
  ViewableWindows(const ViewableWindows&) = delete;
  ViewableWindows& operator=(const ViewableWindows&) = delete;

  bool HasTopLevelWindow(uint32_t pid);

 private:
  std::once_flag walked_;
  std::vector<uint32_t> pids_;  // sorted
};

// Asks each viewable top-level client window of pid to close
// (WM_DELETE_WINDOW, or _NET_CLOSE_WINDOW); returns how many were asked.
// No display: 0.
int CloseTopLevelWindows(uint32_t pid);

// Whether the display in $DISPLAY accepts a connection now: without one no
// window can be asked to close (on a Wayland desktop that is the case when
// XWayland is not running; native Wayland windows are never reachable).
bool X11DisplayReachable();

}  // namespace quarrow::platform
