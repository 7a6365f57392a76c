// Top-level X11 client windows of a process (by _NET_WM_PID).
#pragma once

#include <cstdint>

namespace quarrow::platform {

// While at least one scope exists (on any thread), HasViewableTopLevelWindow
// answers from one snapshot of the window tree taken at its first call, so
// a query that classifies many processes walks the tree once.
class ViewableWindowScope {
 public:
  ViewableWindowScope();
  ~ViewableWindowScope();
  ViewableWindowScope(const ViewableWindowScope&) = delete;
  ViewableWindowScope& operator=(const ViewableWindowScope&) = delete;
};

// True when the process owns a viewable top-level client window on the
// display in $DISPLAY; false without a display.
bool HasViewableTopLevelWindow(uint32_t pid);

// Asks each viewable top-level client window of pid to close
// (WM_DELETE_WINDOW, or _NET_CLOSE_WINDOW); returns how many were asked.
// No display: 0.
int CloseTopLevelWindows(uint32_t pid);

}  // namespace quarrow::platform
